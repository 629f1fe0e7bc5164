#pragma once

#include "LirabelPlatform/mediainfo/MediaProbe.h"
#include "LirabelUI/library/Audiobook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads what an audio file says about itself: tags, duration, artwork and
// chapters. Nothing here throws; whatever cannot be read is absent. The calls
// block on file access, so the import makes them on its worker thread.
namespace AudiobookMetadata {

struct Tags {
    std::optional<QString> title;
    std::optional<QString> album;
    std::optional<QString> author; // album artist, else composer, else artist
    std::optional<QByteArray> artwork;
    std::optional<double> duration; // finite and greater than 0
};

// The tags of a file; the artwork is read only when includeArtwork is true.
Tags tags(const QString &path, bool includeArtwork);

// The embedded chapters of a file, in the file's order, unfiltered but for
// non-finite times; empty when there are none or the file cannot be read.
QList<Audiobook::EmbeddedChapter> chapters(const QString &path);

// Both of the above from one opening of the file.
struct FileMetadata {
    Tags tags;
    QList<Audiobook::EmbeddedChapter> chapters;
};
FileMetadata read(const QString &path, bool includeArtwork);

// The first value, cleaned, of the items with key (compared without case);
// items whose value is blank once trimmed are passed over.
std::optional<QString> firstString(const QString &key, const QList<MediaTag> &items);

// As firstString for each key in order: a value under the first key wins.
std::optional<QString> firstString(const QStringList &keys, const QList<MediaTag> &items);

// A text trimmed of white space, line breaks and control characters at both ends.
QString cleaned(const QString &text);

} // namespace AudiobookMetadata
