#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace CalibreKit {
class CalibreClient;
}

// Where a downloaded server book came from: the server's origin
// ("scheme://host:port", never user information) and the library's
// identifier. Two libraries, or two servers, number their books on their
// own, so a book identifier means something only with its source. A source
// without a server stands for the files downloaded before sources were kept.
struct LibrarySource {
    QString server;
    QString library;

    // The source of what client serves from libraryID; without one, the
    // client's default library, or the server's own default (an empty library).
    static LibrarySource of(const CalibreKit::CalibreClient &client, const std::optional<QString> &libraryID);

    // False for the source of files downloaded before sources were kept.
    bool isKnown() const { return !server.isEmpty(); }

    // The name of this source's folder among the book files: a digest of
    // the source, so no text of the server reaches the file system. Empty
    // for an unknown source, whose files lie in the books folder itself.
    QString folderName() const;
    // True for a name that folderName() gives.
    static bool isFolderName(const QString &name);

    bool operator==(const LibrarySource &) const = default;
};

size_t qHash(const LibrarySource &source, size_t seed = 0) noexcept;
