/*
 * Parses a model server's answer once, in the constructor, and keeps its root object; the static
 * readers then work on whichever object the caller passes, so nested objects are read by chaining
 * them. The path argument plays no part in the lookup: it only says where the object sits, so that
 * missing() and mistyped() can name the member. Both throw, which is why the code after them may
 * rely on the value.
 */
#include "LanguageModel/AnswerReader.h"

#include "LanguageModel/LLMError.h"
#include "LirabelLocalization/L10n.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace LanguageModel {

namespace {

QString memberPath(const QString &path, const QString &key)
{
    // "usage" and "total" give "usage.total"; at the root, where path is empty, the key stands
    // alone.
    return path.isEmpty() ? key : path + u'.' + key;
}

[[noreturn]] void missing(const QString &path)
{
    throw LLMError::decoding(L10n::string(QStringLiteral("membre « %1$@ » absent"), path));
}

[[noreturn]] void mistyped(const QString &path, const QString &expected)
{
    throw LLMError::decoding(
        L10n::string(QStringLiteral("membre « %1$@ » d'un autre type que %2$@"), path, expected));
}

// The member's value, or none when it is missing or null.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    // value() returns an undefined value for a missing key, so testing for null alone would let it
    // through.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

AnswerReader::AnswerReader(const QByteArray &body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Must come before the object test: a failed parse leaves an empty document, which would be
    // reported as not being an object and lose the offset.
    if (error.error != QJsonParseError::NoError)
        throw LLMError::decoding(
            L10n::string(QStringLiteral("JSON invalide à l'octet %1$@"), QString::number(error.offset)));
    if (!document.isObject())
        throw LLMError::decoding(L10n::string(QStringLiteral("la réponse n'est pas un objet JSON")));
    m_root = document.object();
}

QJsonArray AnswerReader::requiredArray(const QJsonObject &object, const QString &key, const QString &path)
{
    const auto value = present(object, key);
    if (!value)
        missing(memberPath(path, key));
    if (!value->isArray())
        mistyped(memberPath(path, key), QStringLiteral("tableau"));
    return value->toArray();
}

QString AnswerReader::requiredString(const QJsonObject &object, const QString &key, const QString &path)
{
    const auto value = optionalString(object, key, path);
    // A wrong type has already thrown in optionalString(), so only a missing or null member gets
    // here. An empty string is accepted.
    if (!value)
        missing(memberPath(path, key));
    return *value;
}

std::optional<QJsonObject> AnswerReader::optionalObject(
    const QJsonObject &object, const QString &key, const QString &path)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        mistyped(memberPath(path, key), QStringLiteral("objet"));
    return value->toObject();
}

std::optional<QString> AnswerReader::optionalString(
    const QJsonObject &object, const QString &key, const QString &path)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        mistyped(memberPath(path, key), QStringLiteral("texte"));
    return value->toString();
}

std::optional<qint64> AnswerReader::optionalInteger(
    const QJsonObject &object, const QString &key, const QString &path)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble(std::nan(""));
    // 2^53: beyond it a JSON number no longer holds an exact integer.
    constexpr double largestExact = 9007199254740992.0;
    // A value that is not a number arrives as NaN and is refused. 12.0 gives 12 and 12.5 is
    // refused; 2^53 itself is still accepted, with either sign. The cast below is therefore always
    // in range.
    if (!value->isDouble() || !std::isfinite(number) || std::trunc(number) != number
        || std::abs(number) > largestExact)
        mistyped(memberPath(path, key), QStringLiteral("entier"));
    return qint64(number);
}

std::pair<qint64, qint64> AnswerReader::tokenCounts(const QString &inputKey, const QString &outputKey) const
{
    const QString usageKey = QStringLiteral("usage");
    const auto usage = optionalObject(m_root, usageKey, {});
    // Only an absent or null "usage" counts as zero; one that is not an object has already thrown.
    if (!usage)
        return { 0, 0 };
    // Each count falls back on its own, so an answer giving only 120 input tokens yields 120 and
    // 0. A count of the wrong type still throws, under "usage." and its key.
    return { optionalInteger(*usage, inputKey, usageKey).value_or(0),
        optionalInteger(*usage, outputKey, usageKey).value_or(0) };
}

QJsonObject AnswerReader::objectElement(const QJsonArray &array, qsizetype index, const QString &path)
{
    const QString elementPath = path + u'[' + QString::number(index) + u']';
    const QJsonValue value = array.at(index);
    // at() gives an undefined value for an index outside the array, so element 0 of an empty array
    // throws here, named like "items[0]".
    if (!value.isObject())
        mistyped(elementPath, QStringLiteral("objet"));
    return value.toObject();
}

} // namespace LanguageModel
