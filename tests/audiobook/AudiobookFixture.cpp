/*
 * Builds what audiobook playback tests run on: stores for settings, reading positions and covers,
 * and book folders written to disk. The constructor creates the stores, and services() lends them
 * to a playback and records the voice intent handlers it routes. The folder makers each return the
 * folder's path, with generated audio, a written Audiobook description, or both. A failed audio
 * generation or position save ends the process.
 */
#include "tests/audiobook/AudiobookFixture.h"

#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/library/Audiobook.h"
#include "tests/mediainfo/AudioFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>

#include <cstdio>

namespace {

// Aborts the whole test process rather than failing one test, so nothing runs on with audio or a
// position that was never made.
void check(bool ok, const QString &what)
{
    if (!ok) {
        std::fprintf(stderr, "audiobook fixture: %s\n", qPrintable(what));
        std::abort();
    }
}

} // namespace

AudiobookFixture::AudiobookFixture()
{
    settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat));
    locations = std::make_unique<ReadingLocationStore>(
        ServerCapabilities {}, std::nullopt, m_dir.filePath(QStringLiteral("positions")));
    QDir().mkpath(coversFolder());
    covers = std::make_shared<CoverProvider>(
        std::nullopt, std::nullopt, coversFolder(), 300, m_dir.filePath(QStringLiteral("cache")));
}

LibraryBook AudiobookFixture::book(qint64 id, const QString &title)
{
    LibraryBook book;
    book.id = id;
    // The sign of the id picks the origin: -1 gives a local book, while 0 and 7 give calibre ones.
    book.origin = id < 0 ? LibraryBook::Origin::local : LibraryBook::Origin::calibre;
    book.title = title;
    book.authors = { QStringLiteral("Jules Verne") };
    return book;
}

// The result borrows the stores through raw pointers and its routing callback captures this, so
// the fixture must outlive whatever uses it.
AudiobookPlayback::Services AudiobookFixture::services(NarrationPlayer::NarratorFactory makeNarrator)
{
    AudiobookPlayback::Services services;
    services.locations = locations.get();
    services.settings = settings.get();
    services.cover = AudiobookPlayback::coversFrom(covers);
    // Appends every call, empty handlers included, so a test can check the order of routing and
    // its withdrawal.
    services.routeIntents
        = [this](const std::optional<VoiceIntentHandlers> &handlers) { routed.append(handlers); };
    // An empty factory leaves the default narrator of Services in place.
    if (makeNarrator)
        services.makeNarrator = std::move(makeNarrator);
    return services;
}

QString AudiobookFixture::makeTracks(const QString &name, const QList<double> &seconds, bool withSidecar)
{
    const QString folder = path(name);
    Audiobook audiobook;
    for (int i = 0; i < seconds.size(); ++i) {
        // Padded to three digits, so 001.mp3 to 010.mp3 also sort by name in playing order.
        const QString file = QStringLiteral("%1.mp3").arg(i + 1, 3, 10, QLatin1Char('0'));
        AudioFixtures::Recipe recipe;
        recipe.seconds = seconds[i];
        const QString error = AudioFixtures::make(QDir(folder).filePath(file), recipe);
        check(error.isEmpty(), error);
        audiobook.tracks.append(
            { file, QStringLiteral("Chapitre %1 — Le départ").arg(i + 1), seconds[i], std::nullopt });
    }
    if (withSidecar)
        audiobook.write(folder);
    return folder;
}

QString AudiobookFixture::makeChapteredM4b(const QString &name, const QList<double> &chapterSeconds)
{
    const QString folder = path(name);
    AudioFixtures::Recipe recipe;
    QList<Audiobook::EmbeddedChapter> chapters;
    double start = 0;
    for (int i = 0; i < chapterSeconds.size(); ++i) {
        recipe.chapters.append({ start, start + chapterSeconds[i], QStringLiteral("Partie %1").arg(i + 1) });
        chapters.append({ QStringLiteral("Partie %1").arg(i + 1), start, chapterSeconds[i] });
        // Lengths 2 and 3 give chapters at 0–2 and 2–5; start ends at 5, the length of the whole
        // file.
        start += chapterSeconds[i];
    }
    recipe.seconds = start;
    const QString file = QStringLiteral("livre.m4b");
    const QString error = AudioFixtures::make(QDir(folder).filePath(file), recipe);
    check(error.isEmpty(), error);
    Audiobook audiobook;
    audiobook.tracks = Audiobook::tracksForFile(file, QStringLiteral("Livre"), start, chapters);
    audiobook.write(folder);
    return folder;
}

// Writes no audio, so durations can be arbitrary or unknown (nullopt). File names count from 0 but
// titles from 1: 0.mp3 is "Chapitre 1".
QString AudiobookFixture::makeSidecarOnly(const QString &name, const QList<std::optional<double>> &durations)
{
    const QString folder = path(name);
    QDir().mkpath(folder);
    Audiobook audiobook;
    for (int i = 0; i < durations.size(); ++i)
        audiobook.tracks.append({ QStringLiteral("%1.mp3").arg(i), QStringLiteral("Chapitre %1").arg(i + 1),
            durations[i], std::nullopt });
    audiobook.write(folder);
    return folder;
}

void AudiobookFixture::savePosition(qint64 bookID, const QString &locator)
{
    ReadingLocation location;
    location.locator = locator;
    location.updatedAt = QDateTime::currentDateTimeUtc();
    check(
        locations->save(location, bookID, QStringLiteral("AUDIOBOOK")), QStringLiteral("position not saved"));
}
