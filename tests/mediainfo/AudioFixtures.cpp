/*
 * Makes small audio files for the tests by having the ffmpeg command encode a sine tone, with
 * optional tags, cover and chapters. make() is the way in: it hashes the recipe and suffix into a
 * cache file name, lets encode() produce that file when it is not there yet, then copies it to the
 * requested path. makeAudiobook() calls make() once per chapter title. Errors come back as text
 * and an empty string means success, so callers test isEmpty().
 */
#include "tests/mediainfo/AudioFixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace AudioFixtures {

bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

QString makeAudiobook(
    const QString &folder, const QString &album, const QStringList &chapterTitles, double seconds)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder");
    for (qsizetype i = 0; i < chapterTitles.size(); ++i) {
        Recipe recipe;
        recipe.seconds = seconds;
        recipe.tags = { { QStringLiteral("title"), chapterTitles[i] }, { QStringLiteral("album"), album } };
        // Numbers are padded to two digits, so index 0 gives 01.mp3 and index 9 gives 10.mp3,
        // which keeps names in chapter order up to 99.
        const QString error = make(
            QDir(folder).filePath(QStringLiteral("%1.mp3").arg(i + 1, 2, 10, QLatin1Char('0'))), recipe);
        // Stops at the first failure; files made before it stay in the folder.
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QByteArray png(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the PNG is built without a file on disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

// What makes two recipes give the same file.
QByteArray recipeKey(const QString &suffix, const Recipe &recipe)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // A zero byte ends each text so that neighbours cannot run together: "ab", "c" and "a", "bc"
    // hash differently.
    const auto add = [&hash](const QString &text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    };
    add(suffix);
    // With 17 significant digits two different doubles never print alike, so close durations get
    // separate cache entries.
    add(QString::number(recipe.seconds, 'g', 17));
    add(recipe.bitrate);
    for (const auto &[key, value] : recipe.tags)
        add(key), add(value);
    // PNG data holds zero bytes itself, so a terminator could not mark its end; the length goes in
    // first instead.
    hash.addData(QByteArray::number(recipe.coverPng.size()));
    hash.addData(recipe.coverPng);
    for (const Chapter &chapter : recipe.chapters)
        add(QString::number(chapter.start, 'g', 17)), add(QString::number(chapter.end, 'g', 17)),
            add(chapter.title);
    return hash.result().toHex();
}

// Writes the file with ffmpeg.
QString encode(const QString &path, const Recipe &recipe)
{
    // Deleted with its contents on return. The process object below is declared later and so
    // destroyed earlier, before its input files go.
    QTemporaryDir scratch;
    QStringList args { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:duration=%1").arg(recipe.seconds) };
    // Input 0 is the tone, and the optional inputs are numbered as they are added: with both, the
    // cover is 1 and the chapters 2; chapters alone are 1. -1 means absent.
    int nextInput = 1;
    int coverInput = -1;
    int chaptersInput = -1;
    if (!recipe.coverPng.isEmpty()) {
        const QString cover = scratch.filePath(QStringLiteral("cover.png"));
        QFile file(cover);
        if (!file.open(QIODevice::WriteOnly) || file.write(recipe.coverPng) != recipe.coverPng.size())
            return QStringLiteral("cannot write the cover");
        file.close();
        args << QStringLiteral("-i") << cover;
        coverInput = nextInput++;
    }
    if (!recipe.chapters.isEmpty()) {
        QByteArray metadata = ";FFMETADATA1\n";
        for (const Chapter &chapter : recipe.chapters) {
            // The time base makes these whole milliseconds: a start of 2.5 s is written as 2500.
            metadata
                += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(qint64(chapter.start * 1000))
                + "\nEND=" + QByteArray::number(qint64(chapter.end * 1000)) + "\n";
            if (!chapter.title.isEmpty())
                metadata += "title=" + chapter.title.toUtf8() + "\n";
        }
        const QString chapters = scratch.filePath(QStringLiteral("chapters.txt"));
        QFile file(chapters);
        if (!file.open(QIODevice::WriteOnly) || file.write(metadata) != metadata.size())
            return QStringLiteral("cannot write the chapters");
        file.close();
        args << QStringLiteral("-i") << chapters;
        chaptersInput = nextInput++;
    }
    // An explicit -map turns off ffmpeg's own choice of streams, so the cover has to be mapped
    // below as well or it would be left out.
    args << QStringLiteral("-map") << QStringLiteral("0:a");
    if (coverInput > 0) {
        args << QStringLiteral("-map") << QStringLiteral("%1:v").arg(coverInput) << QStringLiteral("-c:v")
             << QStringLiteral("copy") << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
    }
    if (chaptersInput > 0) {
        args << QStringLiteral("-map_chapters") << QString::number(chaptersInput);
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp3"))
        args << QStringLiteral("-id3v2_version") << QStringLiteral("3");
    if (suffix == QLatin1String("m4a") || suffix == QLatin1String("m4b"))
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f")
             << QStringLiteral("ipod");
    if (suffix != QLatin1String("wav") && suffix != QLatin1String("flac"))
        args << QStringLiteral("-b:a") << recipe.bitrate;
    for (const auto &[key, value] : recipe.tags)
        args << QStringLiteral("-metadata") << key + QLatin1Char('=') + value;
    // The output comes last because ffmpeg applies options to the file named after them.
    args << path;

    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // A command that cannot start also ends up here, since waitForFinished() then returns false.
    // The fixed words added to ffmpeg's own output keep the result non-empty, and so a failure,
    // even when it printed nothing.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0)
        return QString::fromLocal8Bit(ffmpeg.readAllStandardError()) + QStringLiteral(" (ffmpeg failed)");
    return QString();
}

} // namespace

QString make(const QString &path, const Recipe &recipe)
{
    // Encoding a tone takes ffmpeg a good part of a second on a busy
    // machine, and suites ask for the same few files in every test: each is
    // encoded once per run and copied to where it is asked for, a file of
    // the caller's own.
    static QTemporaryDir encoded;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Without a cache folder each call encodes straight to the target.
    if (!encoded.isValid())
        return encode(path, recipe);
    const QString original
        = encoded.filePath(QString::fromLatin1(recipeKey(suffix, recipe)) + QLatin1Char('.') + suffix);
    if (!QFileInfo::exists(original)) {
        const QString error = encode(original, recipe);
        if (!error.isEmpty()) {
            // A failed run can leave a partial file, which the exists() test above would hand to
            // the next caller as a finished one.
            QFile::remove(original);
            return error;
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy() refuses to overwrite, so an earlier file at this path has to go first.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return QStringLiteral("cannot replace %1").arg(path);
    if (!QFile::copy(original, path))
        return QStringLiteral("cannot copy the encoded file to %1").arg(path);
    // The copy is the caller's to change, as a file ffmpeg wrote would be.
    if (!QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner))
        return QStringLiteral("cannot make %1 writable").arg(path);
    return {};
}

} // namespace AudioFixtures
