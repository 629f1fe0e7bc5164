/*
 * Looks up keys in a JSON object and checks the type of what is found, in three layers. The
 * optional readers ask present() for the value, return nothing when it is absent and hand a value
 * of the wrong type to fail(). The required readers call their optional counterpart and send its
 * empty result to fail() as well, so a missing key and a mistyped one produce the same message. No
 * state is kept between calls.
 */
#include "CalibreKit/WireFields.h"

#include "LirabelLocalization/L10n.h"

#include <cmath>

namespace CalibreKit::Wire {

void fail(const QString &key, const QString &expected)
{
    // Callers dereference their optional right after calling this, so it must never return.
    throw WireDecodingError(L10n::string(QStringLiteral("clé « %1$@ » : %2$@ attendu"), key, expected));
}

std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    // The end test has to come first, because the iterator may not be dereferenced when the key is
    // missing.
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // These tests must precede the cast below, since converting an out-of-range double to qint64
    // is undefined. The lower bound, -2^63, is accepted; the upper, 2^63, is one past the largest
    // qint64 and is refused. So 3.0 passes, while 3.5 fails the floor test.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    // Integers parsed from text keep all their digits in toInteger().
    const qint64 exact = value.toInteger(static_cast<qint64>(d));
    // 9007199254740993 comes back intact here, although d has already rounded it to
    // 9007199254740992.
    return exact;
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        fail(key, QStringLiteral("texte"));
    return value->toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    const auto integer = integerValue(*value);
    // Reached by a text, but also by a number with a fraction or out of range.
    if (!integer)
        fail(key, QStringLiteral("nombre entier"));
    return integer;
}

std::optional<double> optionalDouble(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        fail(key, QStringLiteral("nombre"));
    return value->toDouble();
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        fail(key, QStringLiteral("booléen"));
    return value->toBool();
}

std::optional<QStringList> optionalStringList(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        fail(key, QStringLiteral("liste de textes"));
    QStringList list;
    for (const QJsonValue &element : value->toArray()) {
        // One element that is not a string, null included, rejects the whole list. An empty array
        // gives an empty list, which differs from an absent key.
        if (!element.isString())
            fail(key, QStringLiteral("liste de textes"));
        list.append(element.toString());
    }
    return list;
}

std::optional<QMap<QString, QString>> optionalStringMap(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        fail(key, QStringLiteral("objet de textes"));
    QMap<QString, QString> map;
    const QJsonObject members = value->toObject();
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        // A null member fails here too: only the key of the map itself may be null.
        if (!it->isString())
            fail(key, QStringLiteral("objet de textes"));
        map.insert(it.key(), it->toString());
    }
    return map;
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        fail(key, QStringLiteral("objet"));
    return value->toObject();
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    const auto value = optionalString(object, key);
    if (!value)
        fail(key, QStringLiteral("texte"));
    return *value;
}

qint64 requiredInteger(const QJsonObject &object, const QString &key)
{
    const auto value = optionalInteger(object, key);
    if (!value)
        fail(key, QStringLiteral("nombre entier"));
    return *value;
}

bool requiredBool(const QJsonObject &object, const QString &key)
{
    const auto value = optionalBool(object, key);
    // Tests for presence, not for the value: a member holding false passes and is returned.
    if (!value)
        fail(key, QStringLiteral("booléen"));
    return *value;
}

} // namespace CalibreKit::Wire
