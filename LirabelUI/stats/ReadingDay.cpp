#include "LirabelUI/stats/ReadingDay.h"

#include "LirabelUI/stats/StatsJson.h"

#include <QJsonArray>

#include <algorithm>

QJsonObject ReadingDay::toJson() const
{
    QJsonArray books;
    for (qint64 id : finishedBooks)
        books.append(id);
    return { { QStringLiteral("day"), day }, { QStringLiteral("seconds"), seconds },
        { QStringLiteral("finishedBooks"), books } };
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
