#include "LirabelUI/library/LocalFileImport.h"

#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/library/LocalBookMetadata.h"
#include "LirabelUI/library/LocalImportError.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryWriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace LocalFileImport {

QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

PreparedLocalImport prepare(const QString &path, const LocalImportContext &context, std::stop_token stop)
{
    const QFileInfo source(path);
    const QString extension = extensionOf(path);

    // A folder, a FIFO or a device is no book: never opened (a FIFO would
    // hold this import and every later one).
    QFile file(path);
    if (!source.exists())
        throw LocalImportError::missing(source.fileName());
    if (JsonFile::refusedBeforeOpening(path) || !file.open(QIODevice::ReadOnly))
        throw LocalImportError::unreadable(source.fileName());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LocalImportError::unreadable(source.fileName());
    file.close();
    throwIfCancelled(stop);
    // A file that only bears the name would open as a blank reader.
    if (extension == QLatin1String("pdf") && !PdfDocument::open(path))
        throw LocalImportError::unreadable(source.fileName());
    throwIfCancelled(stop);

    const QString contentHash = LocalLibraryFiles::sha256Hex(bytes);
    const auto existing = context.titlesByHash.constFind(contentHash);
    if (existing != context.titlesByHash.cend())
        throw LocalImportError::alreadyImported(*existing);

    const qint64 id = LocalLibraryFiles::firstFreeID(
        context.candidateID, context.filesDirectory, context.coversDirectory);
    const QString fileName = *LocalLibraryFiles::fileName(id, extension);
    const QString destination = QDir(context.filesDirectory).filePath(fileName);
    QString error;
    if (!JsonFile::writeAtomically(destination, bytes, &error))
        throw LocalLibraryWriteError(source.fileName(), error);

    try {
        throwIfCancelled(stop);
        const LocalBookMetadata::Extracted metadata
            = LocalBookMetadata::extract(destination, extension, source.completeBaseName());
        throwIfCancelled(stop);

        PreparedLocalImport prepared;
        prepared.copyPath = destination;
        if (metadata.cover) {
            const QString coverPath = LocalLibraryFiles::coverPath(context.coversDirectory, id);
            if (JsonFile::writeAtomically(coverPath, *metadata.cover))
                prepared.coverPath = coverPath;
        }
        prepared.book = LocalBook(id, metadata.title, metadata.authors, extension, fileName, bytes.size(),
            contentHash, QDateTime());
        return prepared;
    } catch (...) {
        QFile::remove(destination);
        throw;
    }
}

} // namespace LocalFileImport
