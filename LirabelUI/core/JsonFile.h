#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>

// Whole-file persistence shared by the stores: atomic writes, and files that
// exist but cannot be decoded are kept aside before anything replaces them.
namespace JsonFile {

enum class ReadStatus { Missing, Ok, Corrupt };

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QJsonDocument document;
};

struct BytesResult {
    ReadStatus status = ReadStatus::Missing;
    QByteArray bytes;
};

// Reads and parses a JSON file. A missing file is Missing; an unreadable or
// unparsable one is Corrupt.
ReadResult read(const QString &path);

// Reads a file whole, for a reader of its own. A missing file is Missing; an
// unreadable one is Corrupt.
BytesResult readBytes(const QString &path);

// Parses bytes read by readBytes as read() does.
ReadResult parse(const BytesResult &file);

// Writes bytes to path atomically (temporary file + rename). Returns false,
// with the reason in *error when given, if the data did not reach the disk.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Moves a file that could not be decoded to "<name>.<tag>-<timestamp>" so
// that a later save never destroys it. Returns the new path, or an empty
// string when there was nothing to move or the move failed.
QString moveAside(const QString &path, const QString &tag = QStringLiteral("corrupt"));

// How moveAside renames a file: QFile::rename unless a test put one that
// fails in its place, to check that nothing is then written over the file.
using RenameFunction = bool (*)(const QString &from, const QString &to);
// Makes moveAside use rename (QFile::rename when null); returns the one it replaces.
RenameFunction setMoveAsideRename(RenameFunction rename);

// Dates in the stores' JSON are seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace JsonFile
