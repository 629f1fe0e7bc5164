/*
 * Derives file and cover names from an identifier's magnitude, so finding, reserving and deleting
 * a book's files all agree on them. An import in progress uses a prefixed name instead, which the
 * start-up clearing recognises by that prefix alone.
 */
#include "LirabelUI/library/LocalLibraryFiles.h"

#include "LirabelUI/core/StoragePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>

namespace LocalLibraryFiles {
namespace {

// An identifier and its opposite give the same name: -12 and 12 both become "12".
QString absoluteID(qint64 id)
{
    // The magnitude as unsigned, so even the lowest 64-bit value has one.
    const quint64 magnitude = id < 0 ? quint64(0) - quint64(id) : quint64(id);
    return QString::number(magnitude);
}

// The numbers that already name something in a folder ("12" of "12.pdf",
// "12.audiobook" or "12.jpg").
QSet<QString> takenNumbers(const QString &folder)
{
    QSet<QString> taken;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // Cut at the first dot, so the hidden ".importing-12.audiobook" yields an empty string and
        // reserves no number.
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        taken.insert(dot < 0 ? name : name.left(dot));
    }
    return taken;
}

} // namespace

std::optional<QString> fileName(qint64 id, const QString &format)
{
    if (!StoragePaths::isSafeFormatName(format))
        return std::nullopt;
    return absoluteID(id) + QLatin1Char('.') + format.toLower();
}

QString coverPath(const QString &coversDirectory, qint64 id)
{
    return QDir(coversDirectory).filePath(absoluteID(id) + QStringLiteral(".jpg"));
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

qint64 firstFreeID(qint64 candidate, const QString &filesDirectory, const QString &coversDirectory)
{
    const QSet<QString> taken = takenNumbers(filesDirectory) + takenNumbers(coversDirectory);
    qint64 id = candidate;
    // From -12, with "12.pdf" in one folder and "13.jpg" in the other, this stops at -14.
    while (taken.contains(absoluteID(id)))
        --id;
    return id;
}

void removeBookFiles(
    qint64 id, const QString &format, const QString &filesDirectory, const QString &coversDirectory)
{
    if (const std::optional<QString> name = fileName(id, format)) {
        const QString path = QDir(filesDirectory).filePath(*name);
        const QFileInfo info(path);
        // isDir() follows links, so a link to a folder is ruled out first: the link is removed,
        // not what it points to. exists() is false for a broken link, hence the second test below.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else if (info.exists() || info.isSymLink())
            QFile::remove(path);
    }
    // The cover's name needs no format, so it is removed even when the format gives no file name.
    QFile::remove(coverPath(coversDirectory, id));
}

namespace {
const QString unfinishedPrefix = QStringLiteral(".importing-");
} // namespace

QString unfinishedImportPath(const QString &filesDirectory, const QString &folderName)
{
    return QDir(filesDirectory).filePath(unfinishedPrefix + folderName);
}

void removeUnfinishedImports(const QString &filesDirectory)
{
    const QDir files(filesDirectory);
    // The prefix starts with a dot, so without Hidden these entries would not be listed on Unix.
    for (const QString &name : files.entryList({ unfinishedPrefix + QLatin1Char('*') },
             QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = files.filePath(name);
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

} // namespace LocalLibraryFiles
