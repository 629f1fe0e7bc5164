#include "LirabelUI/library/LocalCatalogueFile.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/LocalCatalogueParser.h"
#include "LirabelUI/library/LocalCatalogueRebuild.h"
#include "LirabelUI/library/NewestFirst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <optional>

namespace LocalCatalogueFile {
namespace {

// Lies beside the catalogue from the moment a damaged one calls for the list
// to be made again from the book files until that list is written: a rebuild
// cut short (the application quit, the computer went down) is taken up at
// the next start instead of leaving an empty library over the files.
const QString kRebuildOwedName = QStringLiteral("catalog.rebuilding");

// The general path, for a catalogue not in the shape the store writes: every
// element must be a complete record, or the whole file does not decode.
std::optional<QList<LocalBook>> decodeDocument(const JsonFile::BytesResult &file)
{
    const JsonFile::ReadResult read = JsonFile::parse(file);
    if (read.status != JsonFile::ReadStatus::Ok || !read.document.isArray())
        return std::nullopt;
    QList<LocalBook> books;
    for (const QJsonValue &value : read.document.array()) {
        std::optional<LocalBook> book
            = value.isObject() ? LocalBook::fromJson(value.toObject()) : std::nullopt;
        if (!book)
            return std::nullopt;
        books.append(std::move(*book));
    }
    return books;
}

Contents decode(const JsonFile::BytesResult &file)
{
    if (file.status == JsonFile::ReadStatus::Missing)
        return {};
    std::optional<QList<LocalBook>> books;
    if (file.status == JsonFile::ReadStatus::Ok) {
        books = LocalCatalogueParser::parse(file.bytes);
        if (!books)
            books = decodeDocument(file);
    }
    if (!books) {
        // Reads as empty; the file stays until it is moved aside, or for
        // ever when it could not be read at all.
        const bool unreadable = file.status == JsonFile::ReadStatus::Unreadable;
        return { {}, !unreadable, unreadable };
    }
    sortByAddedOn(*books);
    return { std::move(*books), false, false };
}

} // namespace

QString name()
{
    return QStringLiteral("catalog.json");
}

QString dataName()
{
    return L10n::string(QStringLiteral("Bibliothèque de l'appareil"));
}

void sortByAddedOn(QList<LocalBook> &books)
{
    sortNewestFirst(books, [](const LocalBook &book) { return &book.addedOn; });
}

Contents settle(const JsonFile::BytesResult &file, const QString &root, const QString &filesDirectory)
{
    const QString path = QDir(root).filePath(name());
    const QString owed = QDir(root).filePath(kRebuildOwedName);
    const bool rebuildWasOwed = QFileInfo::exists(owed);
    Contents catalogue = decode(file);
    if (catalogue.unreadable) {
        JsonFile::reportUnreadable(path, dataName(), file.failure);
        return catalogue;
    }
    if (catalogue.corrupt) {
        // Owed before the file moves: from then on only the files tell the list.
        if (!rebuildWasOwed)
            JsonFile::writeAtomically(owed, QByteArray());
        if (JsonFile::keepAside(path, dataName()).isEmpty())
            return catalogue;
        catalogue.corrupt = false;
    } else if (file.status != JsonFile::ReadStatus::Missing) {
        // The list the last rebuild wrote is in place: nothing is owed any more.
        if (rebuildWasOwed)
            QFile::remove(owed);
        return catalogue;
    } else if (!rebuildWasOwed) {
        return catalogue; // a library that never had a catalogue
    }
    catalogue.rebuild = LocalCatalogueRebuild::hasBookFiles(filesDirectory);
    return catalogue;
}

void rebuildWritten(const QString &root)
{
    QFile::remove(QDir(root).filePath(kRebuildOwedName));
}

QByteArray encode(const QList<LocalBook> &books)
{
    QJsonArray array;
    for (const LocalBook &book : books)
        array.append(book.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace LocalCatalogueFile
