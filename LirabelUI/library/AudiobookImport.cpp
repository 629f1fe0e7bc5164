/*
 * Brings picked audio files into the library as one numbered folder and returns the book record
 * for it. prepare runs the whole sequence: select settles the files and the name, two hashes look
 * for a duplicate before anything is written, the files are copied to a staging folder, the tags
 * are read from the copies, the sidecar is added, and a rename gives the folder its final name.
 * Inside the copy, failure is a false return while cancellation is an exception; prepare turns the
 * former into an exception too, so one handler clears the folders for both.
 */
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
#include <cerrno>

#include <unistd.h>

namespace AudiobookImport {
namespace {

const QString kFormat = QStringLiteral("AUDIOBOOK");

QString lastComponent(const QString &location)
{
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/books/Dune/"
    // gives "Dune".
    return QFileInfo(QDir::cleanPath(location)).fileName();
}

// Copies one file into the import's own fresh folder (so no temporary name is
// needed: a failure removes the whole folder). The kernel copies the bytes
// itself where it can, as cp does; QFile::copy's 4 KB loop made a 300-track
// import several times slower than cp.
bool copyFile(const QString &source, const QString &destination, const std::stop_token &stop)
{
    // A FIFO among the picked files would hold the import for ever.
    if (JsonFile::refusedBeforeOpening(source))
        return false;
    QFile in(source);
    QFile out(destination);
    // NewOnly makes an existing destination an error instead of overwriting it.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const int inFd = in.handle();
    const int outFd = out.handle();
    bool kernelCopy = true;
    // Each turn moves at most 8 MiB through the kernel or 1 MiB through the buffer, so a
    // cancellation is noticed even in the middle of a large file.
    while (true) {
        throwIfCancelled(stop);
        ssize_t copied = -1;
        if (kernelCopy) {
            // With null offsets the call advances the descriptors' own positions, so the read and
            // write fallback can go on from the byte where the kernel stopped.
            copied = ::copy_file_range(inFd, nullptr, outFd, nullptr, 8 << 20, 0);
            // These errors mean that the kernel cannot copy between this pair of files, not that
            // the data is bad. Other errors, save an interruption, fail the copy.
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            // Allocated once per thread and reused for later files; its old contents do not
            // matter, since only the bytes just read are written.
            static thread_local QByteArray buffer(1 << 20, Qt::Uninitialized);
            const ssize_t read = ::read(inFd, buffer.data(), size_t(buffer.size()));
            copied = read;
            // write may accept fewer bytes than asked, so the rest is offered again until the
            // block is out. A result of 0 counts as a failure, or the loop could spin for ever.
            for (ssize_t written = 0; read > 0 && written < read;) {
                const ssize_t step = ::write(outFd, buffer.constData() + written, size_t(read - written));
                if (step < 0 && errno == EINTR)
                    continue;
                if (step <= 0)
                    return false;
                written += step;
            }
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            return false;
        // Nothing left to copy means the end of the file, in either mode; this is the loop's one
        // successful exit.
        if (copied == 0)
            return true;
    }
}

// Copies every file under its new name; the first failure stops the copy.
bool copyAll(const QStringList &files, const QStringList &names, const QString &folder, std::stop_token stop)
{
    // mkpath also succeeds when the folder already exists. names must hold an entry for each file,
    // as the two lists are read by the same index.
    if (!QDir().mkpath(folder))
        return false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!copyFile(files[i], QDir(folder).filePath(names[i]), stop))
            return false;
    }
    return true;
}

} // namespace

bool isFolder(const QString &location)
{
    // A trailing slash counts even when no such folder exists; audioFiles then returns nothing and
    // prepare reports that there is no audio.
    return location.endsWith(QLatin1Char('/')) || QFileInfo(location).isDir();
}

Selection select(const QStringList &locations, const QString &defaultName)
{
    if (locations.size() == 1 && isFolder(locations.first()))
        return { Audiobook::audioFiles(locations.first()), lastComponent(locations.first()) };

    QStringList files;
    for (const QString &location : locations) {
        if (Audiobook::audioExtensions().contains(LocalFileImport::extensionOf(location)))
            files.append(location);
    }
    const QCollator collator = Audiobook::naturalCollator();
    // The names alone are compared, not the folders they lie in; files of the same name from
    // different folders keep the order of the request.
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
    return { files, name };
}

// Identity rests on names, sizes and order, for instance "01.mp3:500" then "02.mp3:700"; the audio
// itself is not read, which keeps the duplicate test quick. A size missing from the list counts as
// 0.
QString fingerprint(const QStringList &audioFiles, const QList<qint64> &sizes)
{
    QStringList lines;
    for (qsizetype i = 0; i < audioFiles.size(); ++i)
        lines.append(
            QFileInfo(audioFiles[i]).fileName() + QLatin1Char(':') + QString::number(sizes.value(i)));
    return lines.join(QLatin1Char('\n'));
}

QString copyName(qsizetype index, const QString &sourcePath)
{
    // Three digits are a minimum width: index 0 gives "001.mp3" and index 999 gives "1000.mp3".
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
        // A file that has vanished counts as 0 bytes here; the copy then fails to open it and
        // reports the import as unreadable.
        const qint64 size = info.exists() ? std::max<qint64>(info.size(), 0) : 0;
        sizes.append(size);
        byteCount += size;
    }
    const QString contentHash
        = LocalLibraryFiles::sha256Hex(fingerprint(selection.audioFiles, sizes).toUtf8());
    // A catalogue rebuilt from the library's files knows the copies' names
    // only, not those the user picked: the same files are known by either.
    QStringList copyNames;
    for (qsizetype i = 0; i < selection.audioFiles.size(); ++i)
        copyNames.append(copyName(i, selection.audioFiles[i]));
    const QString rebuiltHash = LocalLibraryFiles::sha256Hex(fingerprint(copyNames, sizes).toUtf8());
    // Tested before any folder is created, so this throw has nothing to clean up.
    for (const QString &hash : { contentHash, rebuiltHash }) {
        const auto existing = context.byHash.constFind(hash);
        if (existing != context.byHash.cend())
            throw LocalImportError::alreadyImported(existing->title, existing->id);
    }

    const qint64 id = LocalLibraryFiles::firstFreeID(
        context.candidateID, context.filesDirectory, context.coversDirectory);
    const QString folderName = *LocalLibraryFiles::fileName(id, kFormat);
    const QString folder = QDir(context.filesDirectory).filePath(folderName);
    // Copied under a name the library never reads, then renamed whole: a
    // crash halfway leaves only what the next start clears away.
    const QString staging = LocalLibraryFiles::unfinishedImportPath(context.filesDirectory, folderName);
    try {
        if (!copyAll(selection.audioFiles, copyNames, staging, stop))
            throw LocalImportError::unreadable(selection.name);

        Audiobook audiobook;
        AudiobookMetadata::Tags bookTags;
        for (qsizetype i = 0; i < copyNames.size(); ++i) {
            throwIfCancelled(stop);
            // Artwork is asked of the first file alone, whose tags also stand for the whole book
            // below.
            const AudiobookMetadata::FileMetadata metadata
                = AudiobookMetadata::read(QDir(staging).filePath(copyNames[i]), i == 0);
            if (i == 0)
                bookTags = metadata.tags;
            // The fallback is the name the user picked, as the copy's name, such as "003.mp3",
            // would say nothing about the track.
            const QString title = Audiobook::cleanTrackTitle(
                metadata.tags.title ? *metadata.tags.title : QFileInfo(selection.audioFiles[i]).fileName());
            audiobook.tracks
                += Audiobook::tracksForFile(copyNames[i], title, metadata.tags.duration, metadata.chapters);
        }
        try {
            audiobook.write(staging);
        } catch (const SidecarWriteError &) {
            // Without a sidecar the folder scan rebuilds the tracks.
        }
        // Last point at which a cancellation is heeded. The sidecar is already in place, so the
        // folder appears under its final name complete.
        throwIfCancelled(stop);
        if (!QDir().rename(staging, folder))
            throw LocalImportError::unreadable(selection.name);

        // The name is the fallback: "Frank Herbert - Dune" gives an author and a title, and the
        // first file's album and author tags replace them further down when present.
        const DashSplit split = splitAtDash(selection.name);
        QString title = split.first ? split.second : selection.name.trimmed();
        std::optional<QString> author = split.first;
        PreparedLocalImport prepared;
        if (bookTags.artwork) {
            const QString coverPath = LocalLibraryFiles::coverPath(context.coversDirectory, id);
            // A cover that cannot be written leaves coverPath unset and does not stop the import.
            if (JsonFile::writeAtomically(coverPath, *bookTags.artwork))
                prepared.coverPath = coverPath;
        }
        if (bookTags.album)
            title = *bookTags.album;
        if (bookTags.author)
            author = bookTags.author;

        prepared.copyPath = folder;
        // The hash stored is that of the picked names, so picking the same files again is found
        // through contentHash.
        prepared.book = LocalBook(id, title, author ? QStringList { *author } : QStringList {}, kFormat,
            folderName, byteCount, contentHash, QDateTime());
        return prepared;
    } catch (...) {
        // The failure may come before or after the rename, so both places are cleared; removing a
        // folder that does not exist does nothing. The bare throw keeps the exception's type,
        // cancellation included.
        QDir(staging).removeRecursively();
        QDir(folder).removeRecursively();
        throw;
    }
}

} // namespace AudiobookImport
