#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QCollator;
struct NarrationSegment;
class QJsonObject;
class QRegularExpression;

// The track list of an audiobook folder, as kept in its "tracks.json" sidecar.
struct Audiobook {
    // One playable track: a whole file, or a chapter of it when start is set.
    struct Track {
        QString file; // a single path component inside the audiobook folder
        QString title;
        std::optional<double> duration;
        std::optional<double> start;

        bool operator==(const Track &) const = default;
    };

    // A chapter read from an audio file's own metadata.
    struct EmbeddedChapter {
        std::optional<QString> title;
        double start = 0;
        double duration = 0;

        bool operator==(const EmbeddedChapter &) const = default;
    };

    QList<Track> tracks;

    bool operator==(const Audiobook &) const = default;

    // The nine lower-case extensions of the audio files an audiobook is made of.
    static const QSet<QString> &audioExtensions();

    // The leading track number that title cleaning removes (case-insensitive).
    static const QRegularExpression &trackNumberPattern();

    // The audiobook of a folder: its sidecar when it decodes and has tracks,
    // else one track per audio file found in the folder; absent when neither.
    static std::optional<Audiobook> load(const QString &folder);

    // Writes "tracks.json" into folder atomically, pretty-printed with sorted
    // keys. Throws SidecarWriteError when the file cannot be written.
    void write(const QString &folder) const;

    // The sum of the track durations; absent without tracks or when one lacks a duration.
    std::optional<double> totalDuration() const;

    // The place of a track time in the whole book, from 0 to 1; absent when a
    // duration is missing, the index is out of range or the total is not positive.
    // Computed by AudiobookPosition, where the narrator below this folder reaches it.
    static std::optional<double> progression(
        qint64 track, double seconds, const QList<std::optional<double>> &durations);

    // One segment per track for the audio-file narrator: the title, the
    // locator of the track's start, its progression, file, duration and start.
    QList<NarrationSegment> narrationSegments(const QString &folder) const;

    // The tracks of one audio file: one per chapter when at least two chapters
    // have a positive length and a non-negative start, else one for the whole file.
    static QList<Track> tracksForFile(const QString &file, const QString &title,
        std::optional<double> duration, const QList<EmbeddedChapter> &chapters);

    // The audio files under a folder (sub-folders included, hidden files left
    // out), in natural order of their paths inside the folder.
    static QStringList audioFiles(const QString &folder);

    // The file browser's order: digit runs by value, letter case ignored.
    static QCollator naturalCollator();

    // True when the path's extension, lower-cased, is an audio extension.
    static bool isAudioFile(const QString &path);

    // A title from a file name or chapter title: no extension, no leading
    // track number, trimmed; the name without extension when nothing would be left.
    static QString cleanTrackTitle(const QString &name);

    // The name without its path extension, as a file name's extension is removed.
    static QString removingPathExtension(const QString &name);

    // The sidecar's JSON form, and its decoding (absent for anything malformed).
    QJsonObject toJson() const;
    static std::optional<Audiobook> fromJson(const QByteArray &bytes);
};

// The failure of writing a sidecar, with the file system's reason.
struct SidecarWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name cut at its first dash separator (" - ", " – ", " — ", in that order).
struct DashSplit {
    std::optional<QString> first;
    QString second;

    bool operator==(const DashSplit &) const = default;
};

// Splits "author - title"; without a separator giving two non-empty halves,
// first is absent and second is the whole text, trimmed.
DashSplit splitAtDash(const QString &text);
