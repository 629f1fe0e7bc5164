#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What an audio file says about itself, read with FFmpeg's libavformat. The
// rest of the application never includes FFmpeg: it sees these plain values.

// One tag of a file, with the key as the demuxer names it ("title",
// "album_artist", "composer" ...), in the file's own order.
struct MediaTag {
    QString key;
    QString value;

    bool operator==(const MediaTag &) const = default;
};

// One chapter as stored; times are NaN when the file gives no usable value.
struct MediaChapter {
    QList<MediaTag> tags;
    double start = 0;
    double duration = 0;

    bool operator==(const MediaChapter &) const = default;
};

// The result of probing one file. A file that does not open gives a value
// with opened false and everything else empty.
struct MediaProbeResult {
    bool opened = false;
    std::optional<double> duration; // seconds, as the demuxer estimates them
    QList<MediaTag> tags; // container tags first, then those of each audio stream
    QList<QByteArray> pictures; // attached pictures in stream order (only when asked)
    QList<MediaChapter> chapters; // in the file's order, unfiltered
};

namespace MediaProbe {

// Reads the tags, duration and chapters of a file, and its attached pictures
// when includePictures is true. Blocking; safe on any thread; never throws.
MediaProbeResult probe(const QString &path, bool includePictures);

} // namespace MediaProbe
