/*
 * Maps a book and format to a path under one root folder, and writes, finds, deletes and measures
 * the files there. The other calls that take a format get their path from fileURL, which refuses
 * names that could leave the folder. Writing goes through a whole-file write whose callback fills
 * the file, and disk failures come out as BookFileError. A store holds nothing but its root, so
 * forSource only needs a copy with another one.
 */
#include "LirabelUI/core/BookFileStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelPlatform/files/WholeFileWrite.h"
#include "LirabelUI/core/BookFileError.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/core/WritebackFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

BookFileStore::BookFileStore(const QString &root)
    : m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Books")) : root)
{
    QDir().mkpath(m_root);
}

// The folder is joined to this store's own root, so call it on the store of the books folder: on a
// source's store the folders would nest.
BookFileStore BookFileStore::forSource(const LibrarySource &source) const
{
    if (!source.isKnown())
        return *this;
    // Copied rather than constructed: a folder is made only when a book is written.
    BookFileStore store(*this);
    store.m_root = QDir(m_root).filePath(source.folderName());
    return store;
}

QString BookFileStore::fileURL(qint64 bookID, const QString &format) const
{
    // The format comes from the server: it must not be able to leave the
    // folder or hide a second extension.
    const QString extension = format.toLower();
    const QString path = QDir(m_root).filePath(QString::number(bookID) + QLatin1Char('.') + extension);
    if (!StoragePaths::isSafeFormatName(extension) || !StoragePaths::isInside(m_root, path))
        throw BookFileError(L10n::string(QStringLiteral("Format de livre non valable : %@"), format));
    return path;
}

std::optional<QString> BookFileStore::existingURL(qint64 bookID, const QString &format) const
{
    // Tested before fileURL, which would throw: here a refused format simply has no file.
    if (!StoragePaths::isSafeFormatName(format))
        return std::nullopt;
    const QString path = fileURL(bookID, format);
    // exists() follows links and is false for a dangling one; the second test counts such a link
    // as present, so that remove can still delete it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    return path;
}

QString BookFileStore::write(const QByteArray &contents, qint64 bookID, const QString &format) const
{
    return write(bookID, format, [&contents](QIODevice &file) {
        // Cleared so that the message below cannot describe an error left by an earlier call.
        errno = 0;
        if (file.write(contents) != contents.size())
            throw BookFileError(L10n::string(QStringLiteral("Impossible d'enregistrer le livre : %@"),
                FileErrorText::describe(errno, QFileDevice::WriteError)));
    });
}

// fill's exceptions are sorted here: a BookFileError already carries its text and passes
// unchanged. Another exception becomes a BookFileError if the file itself reports an error, since
// the disk is then the reason to show; otherwise it goes on as it was.
QString BookFileStore::write(
    qint64 bookID, const QString &format, const std::function<void(QIODevice &)> &fill) const
{
    const QString path = fileURL(bookID, format);
    const auto failure = [](const QString &reason) {
        return BookFileError(L10n::string(QStringLiteral("Impossible d'enregistrer le livre : %@"), reason));
    };
    QDir().mkpath(m_root);
    // Qt's errorString() is the system's English: the reason is told in French.
    QString reason;
    const bool written = WholeFileWrite::write(
        path,
        [&](QFileDevice &file) {
            try {
                WritebackFile writing(file);
                fill(writing);
            } catch (const BookFileError &) {
                throw;
            } catch (...) {
                if (file.error() != QFileDevice::NoError)
                    throw failure(FileErrorText::describe(errno, file.error()));
                throw;
            }
            // fill has no result to return; its failures leave by exception, so getting here means
            // it finished.
            return true;
        },
        &reason);
    if (!written)
        throw failure(reason);
    return path;
}

void BookFileStore::remove(qint64 bookID, const QString &format) const
{
    const QString path = fileURL(bookID, format);
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        throw BookFileError(L10n::string(QStringLiteral("Le fichier du livre est introuvable.")));
    // A real folder in the file's place is removed with its contents. A link to a folder also
    // answers isDir(), so it is excluded: only the link goes, not what it points to.
    const bool removed
        = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        throw BookFileError(L10n::string(QStringLiteral("Impossible de supprimer le fichier du livre.")));
}

// The order of the list decides between several existing files. Refused formats are skipped, as
// existingURL finds nothing for them.
std::optional<BookFileStore::ExistingFile> BookFileStore::firstExisting(
    qint64 bookID, const QStringList &readableFormats) const
{
    for (const QString &format : readableFormats) {
        if (const auto path = existingURL(bookID, format))
            return ExistingFile { *path, format };
    }
    return std::nullopt;
}

qint64 BookFileStore::totalSize() const
{
    const QDir folder(m_root);
    // An unreadable folder would list as empty and pass for a size of 0, hence the explicit test.
    if (!folder.exists() || !QFileInfo(m_root).isReadable())
        throw BookFileError(L10n::string(QStringLiteral("Le dossier des livres est illisible.")));
    qint64 total = 0;
    const QFileInfoList entries
        = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile()) {
            // Goes one level down at most: files in the root, then files directly inside folders
            // named like a source's. Other folders and links to folders add nothing.
            total += entry.size();
        } else if (entry.isDir() && !entry.isSymLink() && LibrarySource::isFolderName(entry.fileName())) {
            const QFileInfoList files
                = QDir(entry.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo &file : files)
                total += file.size();
        }
    }
    return total;
}
