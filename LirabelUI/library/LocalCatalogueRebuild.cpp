/*
 * Builds book entries from a folder's contents alone, taking the identifier and format from each
 * entry's name and the rest from what is inside. fromFiles matches names against bookCopyName,
 * then hands folders to audiobookFolder and plain files to bookFile. An entry that cannot be read
 * is skipped and the scan goes on. hasBookFiles applies the same name pattern but checks neither
 * kind nor format, so it can be true where fromFiles finds nothing.
 */
#include "LirabelUI/library/LocalCatalogueRebuild.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/AudiobookMetadata.h"
#include "LirabelUI/library/LocalBookMetadata.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace LocalCatalogueRebuild {
namespace {

// Not every file system records a creation time; the last modification stands in for it then.
QDateTime addedOn(const QFileInfo &info)
{
    const QDateTime born = info.birthTime();
    return (born.isValid() ? born : info.lastModified()).toUTC();
}

std::optional<LocalBook> bookFile(qint64 id, const QString &extension, const QFileInfo &info)
{
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a truncated read
    // would be given a size and hash as if complete.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // The name the user gave the file went with the catalogue.
    const LocalBookMetadata::Extracted metadata = LocalBookMetadata::extract(
        info.filePath(), extension, L10n::string(QStringLiteral("Livre sans titre")));
    return LocalBook(id, metadata.title, metadata.authors, extension, info.fileName(), bytes.size(),
        LocalLibraryFiles::sha256Hex(bytes), addedOn(info));
}

std::optional<LocalBook> audiobookFolder(qint64 id, const QFileInfo &info)
{
    const std::optional<Audiobook> audiobook = Audiobook::load(info.filePath());
    // The track list must not be empty: its first entry is used below to read the tags.
    if (!audiobook || audiobook->tracks.isEmpty())
        return std::nullopt;
    const QDir folder(info.filePath());
    qint64 byteCount = 0;
    QStringList fingerprint;
    for (const QString &path : Audiobook::audioFiles(info.filePath())) {
        const QFileInfo track(path);
        byteCount += track.size();
        // The hash covers names and sizes, not the audio itself: one line per track, such as
        // "01.mp3:5000". The order of audioFiles matters, since the lines are joined as they come.
        fingerprint.append(track.fileName() + QLatin1Char(':') + QString::number(track.size()));
    }
    const AudiobookMetadata::Tags tags
        = AudiobookMetadata::read(folder.filePath(audiobook->tracks.first().file), false).tags;
    return LocalBook(id, tags.album.value_or(L10n::string(QStringLiteral("Livre audio"))),
        tags.author ? QStringList { *tags.author } : QStringList {}, LocalLibraryStore::audiobookFormat(),
        info.fileName(), byteCount,
        LocalLibraryFiles::sha256Hex(fingerprint.join(QLatin1Char('\n')).toUtf8()), addedOn(info));
}

const QRegularExpression &bookCopyName()
{
    // Eighteen digits at most, so the number always fits in a qint64. Upper-case extensions do not
    // match.
    static const QRegularExpression named(QStringLiteral("^([0-9]{1,18})\\.([a-z]+)$"));
    return named;
}

} // namespace

bool hasBookFiles(const QString &filesDirectory)
{
    const QStringList names = QDir(filesDirectory).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(names.cbegin(), names.cend(),
        [](const QString &name) { return bookCopyName().match(name).hasMatch(); });
}

QList<LocalBook> fromFiles(const QString &filesDirectory, std::stop_token stop, const FoundBook &found)
{
    const QRegularExpression &named = bookCopyName();
    QList<LocalBook> books;
    const QFileInfoList entries
        = QDir(filesDirectory).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries) {
        // Checked between entries, so a book being read is finished first. The list returned is
        // then partial, and nothing in it says so.
        if (stop.stop_requested())
            break;
        const QRegularExpressionMatch match = named.match(info.fileName());
        if (!match.hasMatch())
            continue;
        // The identifier is the negated number: "12.pdf" gives -12.
        const qint64 id = -match.captured(1).toLongLong();
        const QString extension = match.captured(2);
        std::optional<LocalBook> book;
        // The pattern captures lower-case letters only, so the format's name is lowered before
        // comparing.
        if (info.isDir() && extension == LocalLibraryStore::audiobookFormat().toLower())
            book = audiobookFolder(id, info);
        else if (info.isFile() && LocalLibraryStore::supportedExtensions().contains(extension))
            book = bookFile(id, extension, info);
        if (!book)
            continue;
        // Must come before the move below, which leaves the entry's contents unspecified.
        if (found)
            found(*book);
        books.append(std::move(*book));
    }
    return books;
}

} // namespace LocalCatalogueRebuild
