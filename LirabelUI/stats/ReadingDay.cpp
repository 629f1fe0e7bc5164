/*
 * Converts one day's record to and from JSON and joins two records of the same day. appendJson()
 * produces the text directly for saving, while fromJson() checks a parsed object on loading. Both
 * reading and merging keep each book once and preserve the order in which books were first met.
 */
#include "LirabelUI/stats/ReadingDay.h"

#include "LirabelUI/stats/StatsJson.h"

#include <QJsonArray>

#include <algorithm>
#include <string_view>

QJsonObject ReadingDay::toJson() const
{
    QJsonArray books;
    for (qint64 id : finishedBooks)
        books.append(id);
    return { { QStringLiteral("day"), day }, { QStringLiteral("seconds"), seconds },
        { QStringLiteral("finishedBooks"), books } };
}

void ReadingDay::appendJson(QByteArray &out) const
{
    // Written in place into room made once: the whole file is rewritten every
    // 30 s while reading and may hold years of days.
    auto put = [](char *at, std::string_view text) { return std::copy(text.begin(), text.end(), at); };
    const qsizetype start = out.size();
    // The writes below do no bounds check, so this room must cover the worst case. The fixed texts
    // take 38 of the 48 bytes; the extra 1 beside the book count pays for the seconds, and the 1
    // beside the number size for a comma.
    out.resize(start + 48 + StatsJson::maximumStringBytes(day.size())
        + (finishedBooks.size() + 1) * (StatsJson::maximumNumberBytes + 1));
    // Taken only after the resize, which may move the buffer.
    char *cursor = out.data() + start;
    cursor = put(cursor, "{\"day\":");
    cursor = StatsJson::writeString(cursor, day);
    cursor = put(cursor, ",\"seconds\":");
    cursor = StatsJson::writeNumber(cursor, seconds);
    cursor = put(cursor, ",\"finishedBooks\":[");
    for (qsizetype i = 0; i < finishedBooks.size(); ++i) {
        if (i > 0)
            *cursor++ = ',';
        cursor = StatsJson::writeNumber(cursor, finishedBooks.at(i));
    }
    cursor = put(cursor, "]}");
    out.truncate(cursor - out.constData());
}

std::optional<ReadingDay> ReadingDay::fromJson(const QJsonObject &object)
{
    const QJsonValue day = object.value(QStringLiteral("day"));
    const std::optional<qint64> seconds = StatsJson::wholeNumber(object.value(QStringLiteral("seconds")));
    const QJsonValue books = object.value(QStringLiteral("finishedBooks"));
    if (!day.isString() || !seconds || !books.isArray())
        return std::nullopt;
    ReadingDay record { day.toString(), std::max<qint64>(*seconds, 0), {} };
    for (const QJsonValue &entry : books.toArray()) {
        const std::optional<qint64> id = StatsJson::wholeNumber(entry);
        // One bad id refuses the whole record rather than quietly losing a book.
        if (!id)
            return std::nullopt;
        if (!record.finishedBooks.contains(*id))
            record.finishedBooks.append(*id);
    }
    return record;
}

ReadingDay ReadingDay::mergedWith(const ReadingDay &other) const
{
    ReadingDay merged = *this;
    // The two records describe the same reading, so they are not added: 600 and 900 seconds give
    // 900, not 1500.
    merged.seconds = std::max(seconds, other.seconds);
    for (qint64 id : other.finishedBooks) {
        if (!merged.finishedBooks.contains(id))
            merged.finishedBooks.append(id);
    }
    return merged;
}

size_t qHash(const ReadingDay &day, size_t seed) noexcept
{
    return qHashMulti(seed, day.day, day.seconds, day.finishedBooks);
}
