#pragma once

#include "LirabelUI/stats/ReadingStatsSnapshot.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

// The file "reading.json": {"goal": <goal>, "days": [<day>, ...]} with the
// days sorted by key, oldest first.
namespace ReadingStatsFile {

inline const QString fileName = QStringLiteral("reading.json");

enum class Status { Missing, Ok, Undecodable, Unreadable };

struct ReadResult {
    Status status = Status::Missing;
    ReadingStatsSnapshot contents; // the default goal and no days unless Ok
    QString failure; // why, in French, when Unreadable
};

// Reads the file at path. A file that exists but does not decode is
// Undecodable, one that cannot be read at all Unreadable; both yield the
// default goal with no days.
ReadResult read(const QString &path);

// Decodes the bytes of the file. Both keys are required; a day key found
// twice keeps one record (the larger seconds, the union of the books).
std::optional<ReadingStatsSnapshot> decode(const QByteArray &bytes);
std::optional<ReadingStatsSnapshot> decode(const QJsonDocument &document);

// The compact JSON bytes of the file.
QByteArray encode(const ReadingStatsSnapshot &contents);

// Encodes and writes the file atomically; false, with the reason in *error,
// when the bytes did not reach the disk.
bool write(const QString &path, const ReadingStatsSnapshot &contents, QString *error = nullptr);

} // namespace ReadingStatsFile
