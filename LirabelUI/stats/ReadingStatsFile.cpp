#include "LirabelUI/stats/ReadingStatsFile.h"

#include "LirabelUI/core/JsonFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ReadingStatsFile {

ReadResult read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return { Status::Undecodable, {} };
    std::optional<ReadingStatsSnapshot> contents = decode(file.readAll());
    if (!contents)
        return { Status::Undecodable, {} };
    return { Status::Ok, std::move(*contents) };
}

std::optional<ReadingStatsSnapshot> decode(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue goalValue = root.value(QStringLiteral("goal"));
    const QJsonValue daysValue = root.value(QStringLiteral("days"));
    if (!goalValue.isObject() || !daysValue.isArray())
        return std::nullopt;
    std::optional<ReadingGoal> goal = ReadingGoal::fromJson(goalValue.toObject());
    if (!goal)
        return std::nullopt;
    ReadingStatsSnapshot contents { *goal, {} };
    const QJsonArray days = daysValue.toArray();
    contents.days.reserve(days.size());
    for (const QJsonValue &entry : days) {
        if (!entry.isObject())
            return std::nullopt;
        std::optional<ReadingDay> record = ReadingDay::fromJson(entry.toObject());
        if (!record)
            return std::nullopt;
        auto existing = contents.days.find(record->day);
        if (existing == contents.days.end())
            contents.days.insert(record->day, std::move(*record));
        else
            *existing = existing->mergedWith(*record);
    }
    return contents;
}

QByteArray encode(const ReadingStatsSnapshot &contents)
{
    QList<const ReadingDay *> sorted;
    sorted.reserve(contents.days.size());
    for (const ReadingDay &day : contents.days)
        sorted.append(&day);
    std::sort(sorted.begin(), sorted.end(),
        [](const ReadingDay *a, const ReadingDay *b) { return a->day < b->day; });
    QJsonArray days;
    for (const ReadingDay *day : sorted)
        days.append(day->toJson());
    const QJsonObject root { { QStringLiteral("goal"), contents.goal.toJson() },
        { QStringLiteral("days"), days } };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool write(const QString &path, const ReadingStatsSnapshot &contents, QString *error)
{
    return JsonFile::writeAtomically(path, encode(contents), error);
}

QString moveAside(const QString &path)
{
    return JsonFile::moveAside(path, QStringLiteral("bad"));
}

} // namespace ReadingStatsFile
