/*
 * Keeps the track list of an audiobook folder: it reads the list from the JSON sidecar, rebuilds
 * it from the audio files when the sidecar is no use, and writes it back. load takes a sidecar
 * that decodes with at least one track; otherwise it scans with audioFiles and names the tracks
 * through cleanTrackTitle, so a damaged sidecar costs chapters and stored titles but not the book.
 * tracksForFile is the other source of tracks, cutting one file into chapters before write stores
 * them. Apart from constant tables, nothing is kept between calls, so load reads the disk afresh.
 */
#include "LirabelUI/library/Audiobook.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/core/JsonFile.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString kSidecarName = QStringLiteral("tracks.json");

// A track's file must stay inside its folder: one plain name, nothing that
// climbs out or names another folder.
bool isPlainComponent(const QString &name)
{
    // Both kinds of slash are refused whatever the platform. A NUL is refused because C file calls
    // would end the name there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The two levels tell a wrong value from a missing one. A missing key or null gives a present
// outer value holding nothing, 12.5 gives 12.5, and the string "12.5" gives an absent outer value,
// which makes fromJson reject the sidecar.
std::optional<std::optional<double>> optionalNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<double> {};
    if (!value.isDouble())
        return std::nullopt;
    return std::optional<double>(value.toDouble());
}

} // namespace

QCollator Audiobook::naturalCollator()
{
    // The interface locale, never "C": the C collator ignores numeric mode.
    QCollator collator(L10n::locale());
    // Digit runs compare by value, so "2.mp3" comes before "10.mp3"; plain text order would put it
    // after.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

const QSet<QString> &Audiobook::audioExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("mp3"), QStringLiteral("m4a"),
        QStringLiteral("m4b"), QStringLiteral("aac"), QStringLiteral("wav"), QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("caf"), QStringLiteral("flac") };
    return extensions;
}

const QRegularExpression &Audiobook::trackNumberPattern()
{
    // At least one digit is required, so "Piste 03 - Intro" becomes "Intro" while "Track listing"
    // stays whole. The punctuation after the number is optional, hence "03 Intro" is shortened
    // too. The Unicode option extends \d and \s beyond ASCII.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:track\\s*|piste\\s*)?\\d{1,4}\\s*[-–—_.:)\\]]*\\s*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QJsonObject Audiobook::toJson() const
{
    QJsonArray array;
    for (const Track &track : tracks) {
        QJsonObject object { { QStringLiteral("file"), track.file },
            { QStringLiteral("title"), track.title } };
        // An absent number is left out rather than written as null. optionalNumber reads both the
        // same way, so a list survives being written and read back.
        if (track.duration)
            object.insert(QStringLiteral("duration"), *track.duration);
        if (track.start)
            object.insert(QStringLiteral("start"), *track.start);
        array.append(object);
    }
    return QJsonObject { { QStringLiteral("tracks"), array } };
}

std::optional<Audiobook> Audiobook::fromJson(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // A syntax error gives a null document, which is no object either, so this one test covers
    // broken JSON as well.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue tracksValue = document.object().value(QStringLiteral("tracks"));
    if (!tracksValue.isArray())
        return std::nullopt;
    // Decoding is all or nothing: one bad track rejects the list, since skipping it would silently
    // lose part of the book. An empty array is valid here and gives an audiobook without tracks,
    // which load then treats like a missing sidecar.
    Audiobook audiobook;
    for (const QJsonValue &value : tracksValue.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue file = object.value(QStringLiteral("file"));
        const QJsonValue title = object.value(QStringLiteral("title"));
        const auto duration = optionalNumber(object, QStringLiteral("duration"));
        const auto start = optionalNumber(object, QStringLiteral("start"));
        if (!file.isString() || !title.isString() || !duration || !start)
            return std::nullopt;
        if (!isPlainComponent(file.toString()))
            return std::nullopt;
        audiobook.tracks.append({ file.toString(), title.toString(), *duration, *start });
    }
    return audiobook;
}

// Only an unreadable sidecar is reported here. One that is missing, malformed or without tracks
// leads quietly to the scan below.
std::optional<Audiobook> Audiobook::load(const QString &folder)
{
    const QString sidecar = QDir(folder).filePath(kSidecarName);
    const JsonFile::BytesResult file = JsonFile::readBytes(sidecar);
    if (file.status == JsonFile::ReadStatus::Unreadable) {
        // Left as it is; the audio files alone still make the book.
        JsonFile::reportUnreadable(
            sidecar, L10n::string(QStringLiteral("Chapitres du livre audio")), file.failure);
    } else if (file.status == JsonFile::ReadStatus::Ok) {
        const std::optional<Audiobook> decoded = fromJson(file.bytes);
        if (decoded && !decoded->tracks.isEmpty())
            return decoded;
    }
    const QStringList files = audioFiles(folder);
    if (files.isEmpty())
        return std::nullopt;
    // The library keeps its copies under their number ("003.mp3"): a
    // number alone is told as the player tells a chapter.
    static const QRegularExpression numberOnly(QStringLiteral("^\\d+$"));
    Audiobook scanned;
    for (const QString &path : files) {
        const QFileInfo file(path);
        // The number told is the place in the sorted list, not the digits of the name: if
        // "007.mp3" comes first it is "Chapitre 1", because size() is read before the append.
        const QString title = numberOnly.match(file.completeBaseName()).hasMatch()
            ? L10n::string(QStringLiteral("Chapitre %1$@"), QString::number(scanned.tracks.size() + 1))
            : cleanTrackTitle(file.fileName());
        // A scan opens no audio file, so durations stay absent and totalDuration has no answer for
        // such a book.
        scanned.tracks.append({ file.fileName(), title, std::nullopt, std::nullopt });
    }
    return scanned;
}

// The sidecar is replaced atomically, so a failed write does not leave half a file for load to
// reject. The failure's text travels in the exception, and the caller decides whether it matters.
void Audiobook::write(const QString &folder) const
{
    const QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    QString error;
    if (!JsonFile::writeAtomically(QDir(folder).filePath(kSidecarName), bytes, &error))
        throw SidecarWriteError(error.toStdString());
}

std::optional<double> Audiobook::totalDuration() const
{
    if (tracks.isEmpty())
        return std::nullopt;
    double total = 0;
    for (const Track &track : tracks) {
        // One unknown length makes the whole sum unknown: tracks of 60 s and of no known duration
        // give no total, rather than a misleading 60.
        if (!track.duration)
            return std::nullopt;
        total += *track.duration;
    }
    return total;
}

std::optional<double> Audiobook::progression(
    qint64 track, double seconds, const QList<std::optional<double>> &durations)
{
    return AudiobookPosition::progression(track, seconds, durations);
}

QList<Audiobook::Track> Audiobook::tracksForFile(const QString &file, const QString &title,
    std::optional<double> duration, const QList<EmbeddedChapter> &chapters)
{
    QList<EmbeddedChapter> kept;
    for (const EmbeddedChapter &chapter : chapters) {
        // A NaN fails both comparisons, so it is dropped along with empty and negative chapters.
        if (chapter.duration > 0 && chapter.start >= 0)
            kept.append(chapter);
    }
    // Playback order follows the start times, whatever order the metadata lists them in; chapters
    // with equal starts keep their listed order.
    std::stable_sort(kept.begin(), kept.end(),
        [](const EmbeddedChapter &a, const EmbeddedChapter &b) { return a.start < b.start; });
    // A lone chapter adds nothing to the file itself, so the track keeps the file's own title and
    // duration and has no start. An absent start is what marks a whole-file track.
    if (kept.size() < 2)
        return { Track { file, title, duration, std::nullopt } };

    QList<Track> result;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const EmbeddedChapter &chapter = kept[i];
        const QString trimmed = chapter.title ? chapter.title->trimmed() : QString();
        // An untitled chapter takes the file's title and its place among the kept, sorted
        // chapters: the third one of "Dune" becomes "Dune — 3". Dropped chapters leave no gap in
        // the numbers.
        const QString chapterTitle = trimmed.isEmpty()
            ? title + QStringLiteral(" — ") + QString::number(i + 1)
            : cleanTrackTitle(trimmed);
        result.append({ file, chapterTitle, chapter.duration, chapter.start });
    }
    return result;
}

QStringList Audiobook::audioFiles(const QString &folder)
{
    // An absolute, cleaned base is needed for the prefix test below, which compares it with paths
    // cleaned in the same way.
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(base).isDir())
        return {};
    struct Entry {
        QString path;
        QString key;
    };
    QList<Entry> entries;
    QDirIterator it(base, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() || !isAudioFile(path))
            continue;
        const QString cleaned = QDir::cleanPath(info.absoluteFilePath());
        // The key keeps its leading slash: under "/books/dune", the file "/books/dune/cd1/02.mp3"
        // has the key "/cd1/02.mp3". The "/." test therefore also catches a hidden name at the top
        // level, while a dot folder above the base does not hide the book.
        const QString key
            = cleaned.startsWith(base + QLatin1Char('/')) ? cleaned.mid(base.size()) : info.fileName();
        // Hidden folders are skipped with their contents, like hidden files.
        if (key.contains(QStringLiteral("/.")))
            continue;
        entries.append({ path, key });
    }
    const QCollator collator = naturalCollator();
    std::stable_sort(entries.begin(), entries.end(),
        [&](const Entry &a, const Entry &b) { return collator.compare(a.key, b.key) < 0; });
    QStringList result;
    for (const Entry &entry : entries)
        result.append(entry.path);
    return result;
}

bool Audiobook::isAudioFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a full stop (-1) and one that merely starts with it (0): ".mp3" is a
    // hidden file's name, not an audio extension.
    if (dot <= 0)
        return false;
    return audioExtensions().contains(name.mid(dot + 1).toLower());
}

QString Audiobook::removingPathExtension(const QString &name)
{
    // An extension is the text after the last full stop of the last path
    // component, not at its start, and holds no blank (so "M. Dupont" keeps
    // its initial).
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Without a slash, slash is -1, so the first test reads dot <= 0 and rejects both a missing
    // and a leading full stop. For "cd1/.mp3" slash is 3 and dot 4, so the name is returned
    // unchanged, as is one ending in a full stop.
    if (dot <= slash + 1 || dot == name.size() - 1)
        return name;
    const QStringView extension = QStringView(name).mid(dot + 1);
    for (const QChar c : extension) {
        if (c.isSpace())
            return name;
    }
    return name.left(dot);
}

QString Audiobook::cleanTrackTitle(const QString &name)
{
    const QString base = removingPathExtension(name);
    QString cleaned = base;
    cleaned.remove(trackNumberPattern());
    cleaned = cleaned.trimmed();
    // A name that is nothing but a number must not become blank: "1984.mp3" loses its extension,
    // the pattern then removes "1984" entirely, and the base "1984" is returned.
    return cleaned.isEmpty() ? base : cleaned;
}

DashSplit splitAtDash(const QString &text)
{
    static const QString separators[]
        = { QStringLiteral(" - "), QStringLiteral(" – "), QStringLiteral(" — ") };
    // Trimming first keeps a dash at either end from counting as a separator: " - Dune" becomes "-
    // Dune", which no longer holds " - ".
    const QString trimmed = text.trimmed();
    const auto trimBlanks = [](QString part) {
        qsizetype begin = 0;
        qsizetype end = part.size();
        const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (begin < end && isBlank(part[begin]))
            ++begin;
        while (end > begin && isBlank(part[end - 1]))
            --end;
        return part.mid(begin, end - begin);
    };
    // The order of the separators outranks their place in the text: "A – B - C" is cut at " - "
    // into "A – B" and "C". Only the first occurrence of a separator is tried, so "A - B - C"
    // gives "A" and "B - C".
    for (const QString &separator : separators) {
        const qsizetype at = trimmed.indexOf(separator);
        if (at < 0)
            continue;
        const QString first = trimBlanks(trimmed.left(at));
        const QString second = trimBlanks(trimmed.mid(at + separator.size()));
        if (!first.isEmpty() && !second.isEmpty())
            return { first, second };
    }
    return { std::nullopt, trimmed };
}
