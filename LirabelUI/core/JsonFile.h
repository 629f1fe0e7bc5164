#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>

#include <functional>
#include <optional>

// Whole-file persistence shared by the stores, and the one rule they all
// follow: writes are atomic; a file that exists but cannot be decoded is kept
// aside before anything replaces it, and the user is told where; a file that
// cannot be read for another reason (a folder in its place, no permission) is
// left untouched, and the user is told that changes will not be saved.
namespace JsonFile {

// Unreadable: the file is there but could not be read for a reason other
// than its content; it is never moved aside nor written over.
enum class ReadStatus { Missing, Ok, Corrupt, Unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QJsonDocument document;
    QString failure; // why, in French, when Unreadable
};

struct BytesResult {
    ReadStatus status = ReadStatus::Missing;
    QByteArray bytes;
    QString failure; // why, in French, when Unreadable
};

// Reads and parses a JSON file. A missing file is Missing, one that cannot be
// read Unreadable, an unparsable one Corrupt.
ReadResult read(const QString &path);

// Why path is refused before anything opens it, in French: what is there is
// not a regular file (a folder, a FIFO, a device), and opening it could block
// or read noise. None when nothing is there or it is a regular file.
std::optional<QString> refusedBeforeOpening(const QString &path);

// Reads a file whole, for a reader of its own. A missing file is Missing; one
// that cannot be read (a folder, no permission) Unreadable.
BytesResult readBytes(const QString &path);

// readBytes, telling the user (reportUnreadable) when the file holding what
// is there but cannot be read.
BytesResult readOrReport(const QString &path, const QString &what);

// Parses bytes read by readBytes as read() does.
ReadResult parse(const BytesResult &file);

// Reads the file of a small store and decodes it with decode, which gives
// an optional value: that value, or nothing for a missing file. A file that
// cannot be read is reported and *locked set, so it is never written over;
// one that does not decode is kept aside (*locked set when that failed).
template <typename Decode>
auto loadStoreFile(const QString &path, const QString &what, Decode decode, bool *locked)
    -> decltype(decode(QJsonDocument()));

// Writes bytes to path atomically (temporary file + rename). Returns false,
// with the reason in French in *error when given, if the data did not reach
// the disk, or when what lies at path is not a regular file (it stays).
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// writeAtomically, telling the user (reportUnsaved) when the data holding
// what did not reach the disk; false then.
bool writeOrReport(const QString &path, const QByteArray &bytes, const QString &what);

// Moves a file that could not be decoded to "<name>.<tag>-<timestamp>" so
// that a later save never destroys it. Returns the new path, or an empty
// string when there was nothing to move or the move failed.
QString moveAside(const QString &path, const QString &tag = QStringLiteral("corrupt"));

// How moveAside renames a file: QFile::rename unless a test put one that
// fails in its place, to check that nothing is then written over the file.
using RenameFunction = bool (*)(const QString &from, const QString &to);
// Makes moveAside use rename (QFile::rename when null); returns the one it replaces.
RenameFunction setMoveAsideRename(RenameFunction rename);

// The rule's first half: moves the undecodable file at path aside and tells
// the user (through StoreNotices) that what — the data it held, such as
// "Statistiques de lecture" — was set aside and where, or that it could not
// be and is left in place. Returns the new path, empty when nothing moved.
// With said, the notice once it moved is said(new path) instead.
QString keepAside(
    const QString &path, const QString &what, const std::function<QString(const QString &aside)> &said = {});

// The rule's second half: tells the user that the file at path, holding
// what, could not be read for that French reason and is left untouched.
void reportUnreadable(const QString &path, const QString &what, const QString &failure);

// Tells the user that a change to what could not be saved to path, and why.
void reportUnsaved(const QString &path, const QString &what, const QString &failure);

// For a file of one JSON object per line: tells the user that count lines
// of path, holding what, could not be read and stay in the file as they are.
void reportKeptLines(const QString &path, const QString &what, qint64 count);

// The reason a change is refused over a file that could not be read.
QString unreadableFileStays();

// Dates in the stores' JSON are seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

template <typename Decode>
auto loadStoreFile(const QString &path, const QString &what, Decode decode, bool *locked)
    -> decltype(decode(QJsonDocument()))
{
    const ReadResult file = read(path);
    if (file.status == ReadStatus::Unreadable) {
        *locked = true;
        reportUnreadable(path, what, file.failure);
        return {};
    }
    if (file.status == ReadStatus::Missing)
        return {};
    auto decoded
        = file.status == ReadStatus::Ok ? decode(file.document) : decltype(decode(QJsonDocument())) {};
    if (!decoded)
        *locked = keepAside(path, what).isEmpty();
    return decoded;
}

} // namespace JsonFile
