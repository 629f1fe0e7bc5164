/*
 * Turns the probe of an audio file into the tags and chapters that the import works with. The
 * public readers probe the file once per call and pass the result to tagsFrom and chaptersFrom,
 * which do no file access themselves. Both look up text through firstString, where a blank value
 * counts as absent, so that the next item or key gets its turn.
 */
#include "LirabelUI/library/AudiobookMetadata.h"

#include <cmath>

namespace AudiobookMetadata {
namespace {

bool isTrimmable(QChar c)
{
    // isSpace() misses control characters such as NUL, so the category is tested as well.
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// The demuxers spell the album artist differently by container: ID3 TPE2 and
// the MP4 "aART" atom both arrive as "album_artist", Vorbis comments as
// "albumartist" or "album artist".
const QStringList &albumArtistKeys()
{
    static const QStringList keys { QStringLiteral("album_artist"), QStringLiteral("albumartist"),
        QStringLiteral("album artist") };
    return keys;
}

// The creator of a recording: ID3 TCOM and MP4 "©wrt" arrive as "composer".
const QStringList &creatorKeys()
{
    static const QStringList keys { QStringLiteral("composer"), QStringLiteral("author") };
    return keys;
}

Tags tagsFrom(const MediaProbeResult &probe, bool includeArtwork)
{
    Tags tags;
    // An infinite or NaN length would spoil any sum of durations, so it is left absent instead.
    if (probe.duration && std::isfinite(*probe.duration) && *probe.duration > 0)
        tags.duration = probe.duration;
    tags.title = firstString(QStringLiteral("title"), probe.tags);
    tags.album = firstString(QStringLiteral("album"), probe.tags);
    const std::optional<QString> albumArtist = firstString(albumArtistKeys(), probe.tags);
    const std::optional<QString> artist = firstString(QStringLiteral("artist"), probe.tags);
    const std::optional<QString> creator = firstString(creatorKeys(), probe.tags);
    tags.author = albumArtist ? albumArtist : (creator ? creator : artist);
    if (includeArtwork) {
        // An empty picture is passed over, so it cannot hide a usable one listed after it.
        for (const QByteArray &picture : probe.pictures) {
            if (!picture.isEmpty()) {
                tags.artwork = picture;
                break;
            }
        }
    }
    return tags;
}

QList<Audiobook::EmbeddedChapter> chaptersFrom(const MediaProbeResult &probe)
{
    QList<Audiobook::EmbeddedChapter> chapters;
    for (const MediaChapter &chapter : probe.chapters) {
        // Zero lengths and negative starts pass through here; Audiobook::tracksForFile drops them.
        if (!std::isfinite(chapter.start) || !std::isfinite(chapter.duration))
            continue;
        chapters.append(
            { firstString(QStringLiteral("title"), chapter.tags), chapter.start, chapter.duration });
    }
    return chapters;
}

} // namespace

QString cleaned(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> firstString(const QString &key, const QList<MediaTag> &items)
{
    for (const MediaTag &item : items) {
        if (item.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = cleaned(item.value);
        // A blank item does not end the search: "title" with only spaces, followed by "TITLE" with
        // "Dune", gives "Dune".
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> firstString(const QStringList &keys, const QList<MediaTag> &items)
{
    // The keys form the outer loop, so their order beats that of the items: a "composer" wins over
    // an "author" listed before it.
    for (const QString &key : keys) {
        if (std::optional<QString> value = firstString(key, items))
            return value;
    }
    return std::nullopt;
}

Tags tags(const QString &path, bool includeArtwork)
{
    return tagsFrom(MediaProbe::probe(path, includeArtwork), includeArtwork);
}

QList<Audiobook::EmbeddedChapter> chapters(const QString &path)
{
    return chaptersFrom(MediaProbe::probe(path, false));
}

FileMetadata read(const QString &path, bool includeArtwork)
{
    // One probe serves both halves, where calling tags and chapters in turn would open the file
    // twice.
    const MediaProbeResult probe = MediaProbe::probe(path, includeArtwork);
    return { tagsFrom(probe, includeArtwork), chaptersFrom(probe) };
}

} // namespace AudiobookMetadata
