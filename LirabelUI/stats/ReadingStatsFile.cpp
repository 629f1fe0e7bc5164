/*
 * Reads and writes the statistics file as one snapshot. On the way in, read() sorts out the file's
 * state and decode() checks the structure, leaving each goal and day to its own fromJson(). On the
 * way out, encode() sorts the days and has each append its own text, and write() passes the bytes
 * on for an atomic replacement. Decoding is all or nothing: one malformed entry refuses the whole
 * file.
 */
#include "LirabelUI/stats/ReadingStatsFile.h"

#include "LirabelUI/core/JsonFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace ReadingStatsFile {
namespace {

// A day key as a number when it is a plain "yyyy-MM-dd" (then numbers sort
// as the texts do), so that sorting years of days compares integers; any
// other key sorts as text.
struct SortEntry {
    // Stays -1 for a key that is not plain, which sends the comparison to the texts.
    qint64 number = -1;
    const ReadingDay *day = nullptr;

    explicit SortEntry(const ReadingDay *record)
        : day(record)
    {
        const QString &key = record->day;
        if (key.size() != 10 || key[4] != u'-' || key[7] != u'-')
            return;
        qint64 value = 0;
        for (qsizetype i = 0; i < 10; ++i) {
            if (i == 4 || i == 7)
                continue;
            const char16_t unit = key[i].unicode();
            if (unit < u'0' || unit > u'9')
                return;
            // "2024-03-05" builds up to 20240305. Only the shape is checked, not whether the date
            // exists.
            value = value * 10 + (unit - u'0');
        }
        number = value;
    }

    bool operator<(const SortEntry &other) const
    {
        // A pair with only one number is compared as text. That fits with the numeric order
        // because plain keys have equal length and sort alike both ways, which gives std::sort the
        // consistent order it needs.
        if (number >= 0 && other.number >= 0)
            return number < other.number;
        return day->day < other.day->day;
    }
};

} // namespace

ReadResult read(const QString &path)
{
    const JsonFile::ReadResult file = JsonFile::read(path);
    if (file.status == JsonFile::ReadStatus::Missing)
        return {};
    if (file.status == JsonFile::ReadStatus::Unreadable)
        return { Status::Unreadable, {}, file.failure };
    // Bytes that are no JSON and JSON of the wrong structure both end up empty here, and so
    // Undecodable.
    std::optional<ReadingStatsSnapshot> contents
        = file.status == JsonFile::ReadStatus::Ok ? decode(file.document) : std::nullopt;
    if (!contents)
        return { Status::Undecodable, {}, {} };
    return { Status::Ok, std::move(*contents), {} };
}

std::optional<ReadingStatsSnapshot> decode(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return decode(document);
}

std::optional<ReadingStatsSnapshot> decode(const QJsonDocument &document)
{
    if (!document.isObject())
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
        // Skipping the bad day instead would let the next save write the file without it.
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
    std::vector<SortEntry> sorted;
    sorted.reserve(contents.days.size());
    // The entries point into contents.days, which must stay unchanged until the loop below is
    // done.
    for (const ReadingDay &day : contents.days)
        sorted.emplace_back(&day);
    // QHash iterates in no fixed order; without the sort, equal contents could give different
    // bytes.
    std::sort(sorted.begin(), sorted.end());

    // Written directly rather than through QJsonObject: the file is rewritten
    // every 30 s while reading and may hold years of days.
    QByteArray bytes;
    // An estimate to spare reallocations, not a limit: the array grows when days list many books.
    bytes.reserve(64 + sorted.size() * 64);
    bytes += "{\"goal\":";
    bytes += QJsonDocument(contents.goal.toJson()).toJson(QJsonDocument::Compact);
    bytes += ",\"days\":[";
    bool first = true;
    for (const SortEntry &entry : sorted) {
        if (!first)
            bytes += ',';
        first = false;
        entry.day->appendJson(bytes);
    }
    bytes += "]}";
    return bytes;
}

bool write(const QString &path, const ReadingStatsSnapshot &contents, QString *error)
{
    return JsonFile::writeAtomically(path, encode(contents), error);
}

} // namespace ReadingStatsFile
