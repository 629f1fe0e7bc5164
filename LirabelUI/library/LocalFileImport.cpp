#include "LirabelUI/library/LocalFileImport.h"

#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/files/HashingCopy.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/library/LocalBookMetadata.h"
#include "LirabelUI/library/LocalHeldFile.h"
#include "LirabelUI/library/LocalImportError.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryWriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <memory>

namespace LocalFileImport {
namespace {

// The book as soon as it is known: what the file says of itself is read,
// and its cover written, while the copy goes on.
struct KnownBook {
    LocalBookMetadata::Extracted metadata;
    QString coverPath; // empty when none was written
};

KnownBook learn(
    const std::shared_ptr<PdfDocument> &pdf, const QString &fallbackTitle, const QString &coverPath)
{
    KnownBook known;
    known.metadata = pdf ? LocalBookMetadata::fromPDF(*pdf, fallbackTitle)
                         : LocalBookMetadata::Extracted { fallbackTitle, {}, std::nullopt };
    if (known.metadata.cover && JsonFile::writeAtomically(coverPath, *known.metadata.cover))
        known.coverPath = coverPath;
    known.metadata.cover.reset();
    return known;
}

} // namespace

QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

PreparedLocalImport prepare(const QString &path, const LocalImportContext &context, std::stop_token stop,
    const LocalImportEvents &events)
{
    const QFileInfo source(path);
    const QString extension = extensionOf(path);
    // A folder, a FIFO or a device is no book: never opened (a FIFO would
    // hold this import and every later one).
    if (!source.exists())
        throw LocalImportError::missing(source.fileName());
    if (!source.isFile())
        throw LocalImportError::unreadable(source.fileName());
    // A file the library holds already is told so before a card shows or
    // anything is written.
    if (const auto held = LocalHeldFile::holder(path, source.size(), context, stop))
        throw LocalImportError::alreadyImported(held->title, held->id);
    std::shared_ptr<PdfDocument> pdf;
    if (extension == QLatin1String("pdf")) {
        // A file that only bears the name would open as a blank reader.
        pdf = PdfDocument::open(path);
        if (!pdf)
            throw LocalImportError::unreadable(source.fileName());
    }
    throwIfCancelled(stop);

    const qint64 id = LocalLibraryFiles::firstFreeID(
        context.candidateID, context.filesDirectory, context.coversDirectory);
    const QString fileName = *LocalLibraryFiles::fileName(id, extension);
    const QString destination = QDir(context.filesDirectory).filePath(fileName);
    // Copied under a name the library never lists, renamed once whole: an
    // import cut short leaves only what the next start clears away.
    const QString unfinished = LocalLibraryFiles::unfinishedImportPath(context.filesDirectory, fileName);
    const QString coverPath = LocalLibraryFiles::coverPath(context.coversDirectory, id);
    const auto bookFrom
        = [id, fileName, extension](const KnownBook &known, qint64 size, const QString &hash) {
              return LocalBook(id, known.metadata.title, known.metadata.authors, extension, fileName, size,
                  hash, QDateTime::currentDateTimeUtc());
          };
    // A new book: its card shows before the copy is done.
    QFuture<KnownBook> known = QtConcurrent::run(
        [pdf, fallback = source.completeBaseName(), coverPath, events, bookFrom, size = source.size()] {
            KnownBook book = learn(pdf, fallback, coverPath);
            if (events.known)
                events.known(bookFrom(book, size, QString()));
            return book;
        });

    try {
        const HashingCopy::Outcome copy = HashingCopy::copy(path, unfinished, stop, events.progress);
        if (!copy.ok) {
            if (copy.sourceUnreadable)
                throw LocalImportError::unreadable(source.fileName());
            throw LocalLibraryWriteError(source.fileName(), copy.error);
        }
        const QString contentHash = QString::fromLatin1(copy.sha256.toHex());
        const auto existing = context.byHash.constFind(contentHash);
        if (existing != context.byHash.cend())
            throw LocalImportError::alreadyImported(existing->title, existing->id);

        const KnownBook book = known.result();
        throwIfCancelled(stop);

        // The copy takes its name when the entry is recorded: an import the
        // store never records (the application quitting) leaves only what the
        // next start clears away.
        PreparedLocalImport prepared;
        prepared.copyPath = destination;
        prepared.stagingPath = unfinished;
        prepared.coverPath = book.coverPath;
        prepared.book = bookFrom(book, copy.size, contentHash);
        prepared.book.addedOn = QDateTime();
        return prepared;
    } catch (...) {
        // The cover may still be on its way: it goes with the copy.
        known.waitForFinished();
        QFile::remove(unfinished);
        QFile::remove(coverPath);
        throw;
    }
}

} // namespace LocalFileImport
