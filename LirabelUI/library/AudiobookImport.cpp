#include "LirabelUI/library/AudiobookImport.h"

#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/AudiobookMetadata.h"
#include "LirabelUI/library/LocalFileImport.h"
#include "LirabelUI/library/LocalImportError.h"
#include "LirabelUI/library/LocalLibraryFiles.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace AudiobookImport {
namespace {

const QString kFormat = QStringLiteral("AUDIOBOOK");

bool isFolder(const QString &location)
{
    return location.endsWith(QLatin1Char('/')) || QFileInfo(location).isDir();
}

QString lastComponent(const QString &location)
{
    return QFileInfo(QDir::cleanPath(location)).fileName();
}

// Copies every file under its new name; the first failure stops the copy.
bool copyAll(const QStringList &files, const QStringList &names, const QString &folder, std::stop_token stop)
{
    if (!QDir().mkpath(folder))
        return false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        throwIfCancelled(stop);
        if (!QFile::copy(files[i], QDir(folder).filePath(names[i])))
            return false;
    }
    return true;
}

} // namespace

Selection select(const QStringList &locations, const QString &defaultName)
{
    if (locations.size() == 1 && isFolder(locations.first()))
        return {Audiobook::audioFiles(locations.first()), lastComponent(locations.first())};

    QStringList files;
    for (const QString &location : locations) {
        if (Audiobook::audioExtensions().contains(LocalFileImport::extensionOf(location)))
            files.append(location);
    }
    const QCollator collator = Audiobook::naturalCollator();
    std::stable_sort(files.begin(), files.end(), [&](const QString &a, const QString &b) {
        return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });

    QString name;
    if (files.size() == 1)
        name = QFileInfo(files.first()).completeBaseName();
    else if (!locations.isEmpty())
        name = QFileInfo(QFileInfo(locations.first()).absolutePath()).fileName();
    else
        name = defaultName;
    return {files, name};
}

QString fingerprint(const QStringList &audioFiles, const QList<qint64> &sizes)
{
    QStringList lines;
    for (qsizetype i = 0; i < audioFiles.size(); ++i)
        lines.append(QFileInfo(audioFiles[i]).fileName() + QLatin1Char(':') + QString::number(sizes.value(i)));
    return lines.join(QLatin1Char('\n'));
}

QString copyName(qsizetype index, const QString &sourcePath)
{
    return QStringLiteral("%1.%2")
        .arg(index + 1, 3, 10, QLatin1Char('0'))
        .arg(LocalFileImport::extensionOf(sourcePath));
}

PreparedLocalImport prepare(const QStringList &locations, const QString &defaultName,
                            const LocalImportContext &context, std::stop_token stop)
{
    const Selection selection = select(locations, defaultName);
    if (selection.audioFiles.isEmpty())
        throw LocalImportError::noAudio(selection.name);

    QList<qint64> sizes;
    qint64 byteCount = 0;
    for (const QString &file : selection.audioFiles) {
        const QFileInfo info(file);
        const qint64 size = info.exists() ? std::max<qint64>(info.size(), 0) : 0;
        sizes.append(size);
        byteCount += size;
    }
    const QString contentHash
        = LocalLibraryFiles::sha256Hex(fingerprint(selection.audioFiles, sizes).toUtf8());
    const auto existing = context.titlesByHash.constFind(contentHash);
    if (existing != context.titlesByHash.cend())
        throw LocalImportError::alreadyImported(*existing);

    const qint64 id = LocalLibraryFiles::firstFreeID(context.candidateID, context.filesDirectory,
                                                     context.coversDirectory);
    const QString folderName = *LocalLibraryFiles::fileName(id, kFormat);
    const QString folder = QDir(context.filesDirectory).filePath(folderName);
    QStringList names;
    for (qsizetype i = 0; i < selection.audioFiles.size(); ++i)
        names.append(copyName(i, selection.audioFiles[i]));

    try {
        if (!copyAll(selection.audioFiles, names, folder, stop))
            throw LocalImportError::unreadable(selection.name);

        Audiobook audiobook;
        AudiobookMetadata::Tags bookTags;
        for (qsizetype i = 0; i < names.size(); ++i) {
            throwIfCancelled(stop);
            const AudiobookMetadata::FileMetadata metadata
                = AudiobookMetadata::read(QDir(folder).filePath(names[i]), i == 0);
            if (i == 0)
                bookTags = metadata.tags;
            const QString title = Audiobook::cleanTrackTitle(
                metadata.tags.title ? *metadata.tags.title : QFileInfo(selection.audioFiles[i]).fileName());
            audiobook.tracks += Audiobook::tracksForFile(names[i], title, metadata.tags.duration, metadata.chapters);
        }
        try {
            audiobook.write(folder);
        } catch (const SidecarWriteError &) {
            // Without a sidecar the folder scan rebuilds the tracks.
        }

        const DashSplit split = splitAtDash(selection.name);
        QString title = split.first ? split.second : selection.name.trimmed();
        std::optional<QString> author = split.first;
        PreparedLocalImport prepared;
        if (bookTags.artwork) {
            const QString coverPath = LocalLibraryFiles::coverPath(context.coversDirectory, id);
            if (JsonFile::writeAtomically(coverPath, *bookTags.artwork))
                prepared.coverPath = coverPath;
        }
        if (bookTags.album)
            title = *bookTags.album;
        if (bookTags.author)
            author = bookTags.author;

        prepared.copyPath = folder;
        prepared.book = LocalBook(id, title, author ? QStringList{*author} : QStringList{}, kFormat, folderName,
                                  byteCount, contentHash, QDateTime());
        return prepared;
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
}

} // namespace AudiobookImport
