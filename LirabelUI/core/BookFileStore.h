#pragma once

#include "LirabelUI/core/LibrarySource.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The downloaded book files, one per book and format ("<bookID>.<format>",
// format lower-cased) in one folder: the books folder itself for the files
// downloaded before sources were kept, one folder per server and library
// (forSource) for the others. A plain value: copies with the same root see
// the same files. Every call is one synchronous file operation.
class BookFileStore
{
public:
    // A file found on the device and the format as the caller spelled it.
    struct ExistingFile {
        QString path;
        QString format;
        bool operator==(const ExistingFile &) const = default;
    };

    // A store on root, or on "Lirabel/Books" under Application Support when
    // empty; the folder is created if it can be (a failure shows on writes).
    explicit BookFileStore(const QString &root = QString());

    QString root() const { return m_root; }

    // The store of one source's files, in its folder under root (created by
    // the first write); this store itself for an unknown source.
    BookFileStore forSource(const LibrarySource &source) const;

    // The file a book and format map to, whether or not it exists. Throws
    // BookFileError for a format that may not name a file.
    QString fileURL(qint64 bookID, const QString &format) const;

    // That path when something exists there; nothing otherwise, or for a
    // refused format. Nothing is opened.
    std::optional<QString> existingURL(qint64 bookID, const QString &format) const;

    // Writes the book atomically, replacing an earlier file whole; returns
    // the path. Throws BookFileError, leaving any previous file untouched.
    QString write(const QByteArray &contents, qint64 bookID, const QString &format) const;

    // Writes the book as fill produces it: fill writes into a temporary file
    // beside the book's, which replaces the book's file whole once fill
    // returns. Returns the path. When fill throws, its exception passes
    // through (a BookFileError when the disk refused a write) and nothing is
    // left behind; any previous file stays untouched.
    QString write(qint64 bookID, const QString &format, const std::function<void(QIODevice &)> &fill) const;

    // Deletes the file; throws BookFileError when it is missing or stays.
    void remove(qint64 bookID, const QString &format) const;

    // The first of a book's readable formats (CalibreBook::readableFormats,
    // in their order) whose file exists, with the format as given.
    std::optional<ExistingFile> firstExisting(qint64 bookID, const QStringList &readableFormats) const;

    // The summed size of the folder's files and of those of the sources'
    // folders in it, hidden ones included. Throws BookFileError when the
    // folder cannot be listed.
    qint64 totalSize() const;

    bool operator==(const BookFileStore &) const = default;

private:
    QString m_root;
};
