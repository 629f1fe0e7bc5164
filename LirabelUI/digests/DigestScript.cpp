/*
 * Turns a written digest into a JSON record and back, and measures it in words and spoken minutes.
 * fromJson() checks the whole record before it builds a script, because DigestStore sets a refused
 * record apart and writes it back with the others. Counting and splitting share one scan,
 * forEachWord(), so splitWords() returns as many words as wordCount() reports for the same text.
 */
#include "LirabelUI/digests/DigestScript.h"

#include "LirabelUI/core/JsonFile.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// A JSON number that is a whole number a qint64 holds exactly.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The limit is 2^53, up to which a double holds every whole number. 12.0 passes and 12.5 does
    // not. The range is checked before the cast, which is undefined for a value a qint64 cannot
    // hold.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}

bool isWhiteSpace(char32_t c)
{
    // The Unicode White_Space property.
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    // No-break spaces split words too: "Quoi !" with one before the mark counts as two words.
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // This range stops just before U+200B, the zero-width space, which therefore stays inside
        // a word.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Calls word(start, length) for each run of non-white-space characters.
template <typename Word> void forEachWord(const QString &text, Word word)
{
    // The first unit of the open word, or -1 between words. For " ab c" the calls are word(1, 2),
    // then word(4, 1) from the check after the loop, as no white space closes the last word.
    qsizetype start = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        // Taken before a surrogate pair moves i on, so a word starts at the first half of its
        // first character.
        const qsizetype here = i;
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        ++i;
        if (isWhiteSpace(c)) {
            if (start >= 0)
                word(start, here - start);
            start = -1;
        } else if (start < 0) {
            start = here;
        }
    }
    if (start >= 0)
        word(start, text.size() - start);
}

} // namespace

QString DigestScript::id() const
{
    return QString::number(bookID) + QLatin1Char('-') + plan.key();
}

int DigestScript::wordCount() const
{
    // Counted in place: a long script is timed on every queue build.
    int count = 0;
    forEachWord(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

int DigestScript::minutes() const
{
    return spokenMinutes(wordCount());
}

QString DigestScript::spokenLanguage() const
{
    return language.value_or(QStringLiteral("fr"));
}

QJsonObject DigestScript::toJson() const
{
    QJsonObject object {
        { QStringLiteral("bookID"), double(bookID) },
        { QStringLiteral("plan"), plan.toJson() },
        { QStringLiteral("text"), text },
        { QStringLiteral("model"), model },
        { QStringLiteral("inputTokens"), double(inputTokens) },
        { QStringLiteral("outputTokens"), double(outputTokens) },
        { QStringLiteral("createdAt"), JsonFile::secondsSinceReferenceDate(createdAt) },
    };
    // Unset members are left out rather than written as null; fromJson() reads both as unset.
    if (cost)
        object.insert(QStringLiteral("cost"), *cost);
    if (language)
        object.insert(QStringLiteral("language"), *language);
    return object;
}

std::optional<DigestScript> DigestScript::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto bookID = wholeNumber(object.value(QStringLiteral("bookID")));
    const auto plan = DigestPlan::fromJson(object.value(QStringLiteral("plan")).toObject());
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue model = object.value(QStringLiteral("model"));
    const auto inputTokens = wholeNumber(object.value(QStringLiteral("inputTokens")));
    const auto outputTokens = wholeNumber(object.value(QStringLiteral("outputTokens")));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    const QJsonValue cost = object.value(QStringLiteral("cost"));
    const QJsonValue language = object.value(QStringLiteral("language"));
    if (!bookID || !object.value(QStringLiteral("plan")).isObject() || !plan || !text.isString()
        || !model.isString() || !inputTokens || !outputTokens || !createdAt.isDouble())
        return std::nullopt;
    // A missing member is accepted, but a wrong type refuses the whole record: a cost of 0.02 is
    // read, the string "0.02" is not.
    const bool costAbsent = cost.isUndefined() || cost.isNull();
    const bool languageAbsent = language.isUndefined() || language.isNull();
    if ((!costAbsent && !cost.isDouble()) || (!languageAbsent && !language.isString()))
        return std::nullopt;

    DigestScript script;
    script.bookID = *bookID;
    script.plan = *plan;
    script.text = text.toString();
    script.model = model.toString();
    script.inputTokens = *inputTokens;
    script.outputTokens = *outputTokens;
    if (!costAbsent)
        script.cost = cost.toDouble();
    script.createdAt = JsonFile::dateFromReferenceSeconds(createdAt.toDouble());
    if (!languageAbsent)
        script.language = language.toString();
    return script;
}

size_t qHash(const DigestScript &script, size_t seed)
{
    // Takes in the fields operator== compares, so equal scripts hash alike. has_value() goes in
    // beside the value to tell a missing cost from a cost of 0.
    return qHashMulti(seed, script.bookID, script.plan, script.text, script.model, script.inputTokens,
        script.outputTokens, script.cost.has_value(), script.cost.value_or(0), script.createdAt,
        script.language.has_value(), script.language.value_or(QString()));
}

QStringList splitWords(const QString &text)
{
    QStringList words;
    forEachWord(text, [&](qsizetype start, qsizetype length) { words.append(text.mid(start, length)); });
    return words;
}

int spokenMinutes(int wordCount)
{
    // Whole-number division: 329 words give 1 minute and 330 give 2, while anything below 165 is
    // raised to 1.
    return std::max(1, wordCount / 165);
}
