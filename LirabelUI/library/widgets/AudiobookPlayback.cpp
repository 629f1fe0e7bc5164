/*
 * Drives the playback of one audiobook: reads its folder, loads the player, and answers where the
 * listener is. The folder read starts in the constructor and the cover lookup in load(); once both
 * are done, finishLoad() fills the player and installs the voice commands. Position, title and
 * remaining time are worked out on demand from the player's utterance or else the saved location,
 * and positionChanged tells views to ask again. While the car mode is showing, seek() and
 * togglePlayPause() do nothing, and closing it loads the player again.
 */
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"

#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/widgets/AudiobookCarMode.h"
#include "LirabelUI/library/widgets/AudiobookRate.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/PlayerIntentHandlers.h"
#include "LirabelUI/narration/SleepTimer.h"

#include <QFuture>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Turns NaN and the infinities into 0, so a bad time from a caller never reaches the narrator.
double finiteOrZero(double seconds)
{
    return std::isfinite(seconds) ? seconds : 0.0;
}

} // namespace

// The player is built from m_services, because services has already been moved from at that point.
AudiobookPlayback::AudiobookPlayback(
    qint64 bookID, const QString &folder, const LibraryBook &book, Services services, QObject *parent)
    : QObject(parent)
    , m_bookID(bookID)
    , m_folder(folder)
    , m_book(book)
    , m_services(std::move(services))
    , m_player(new NarrationPlayer(m_services.locations, m_services.settings, m_services.makeNarrator, this))
    , m_sleepTimer(new SleepTimer(m_player, this))
{
    // Without settings m_rate keeps its initial value.
    if (m_services.settings)
        m_rate = AudiobookRate::stored(m_services.settings->defaults());
    connect(m_player, &NarrationPlayer::stateChanged, this, [this](const NarrationState &state) {
        // Ended, stopped or failed, the media controls show the place the screen shows.
        if (!state.utterance() && m_player->narrator())
            m_player->setRestingPlace({ chapterTitle(), currentPosition().seconds, chapterDuration() });
        emit positionChanged();
    });
    // The folder is read while the screen is being built and shown.
    readFolder();
}

AudiobookPlayback::~AudiobookPlayback() = default;

// The returned function shares ownership of the provider, which therefore lives as long as the
// function does. Without a provider the function is empty, and load() takes that as having no
// cover to wait for.
std::function<QFuture<QByteArray>(const LibraryBook &)> AudiobookPlayback::coversFrom(
    std::shared_ptr<const CoverProvider> covers)
{
    if (!covers)
        return {};
    return [covers](const LibraryBook &book) { return covers->cover(book); };
}

void AudiobookPlayback::load()
{
    // Each load() and teardown() takes a new number. A continuation holding an older one gives up,
    // so a late cover cannot start a player for a closed or reloaded screen.
    const quint64 generation = ++m_generation;
    m_open = true;
    // The cover is looked up while the folder is read; the player waits for both.
    m_cover = m_services.cover ? std::optional<QFuture<QByteArray>>(m_services.cover(m_book)) : std::nullopt;
    // When the read is still running, readFolder() returns at once and folderRead() goes on to the
    // cover, since m_open is now set.
    if (m_read)
        awaitCover(generation);
    else
        readFolder();
}

void AudiobookPlayback::readFolder()
{
    // The folder is read once per object. Later calls find one of the two flags set.
    if (m_reading || m_read)
        return;
    m_reading = true;
    // The worker thread gets its own copy of the path and does not touch this object; results are
    // stored only in folderRead().
    const auto reading = QtConcurrent::run([folder = m_folder] {
        FolderRead read;
        read.audiobook = Audiobook::load(folder);
        if (read.audiobook)
            read.segments = read.audiobook->narrationSegments(folder);
        return read;
    });
    whenResultReady(reading, this, [this](const FolderRead &read) {
        // Always on a later turn of the event loop, also when the read ended
        // before this continuation was attached: whoever watches the screen
        // has connected by then, and a screen closed meanwhile is known closed.
        QMetaObject::invokeMethod(
            this, [this, read] { folderRead(read); }, Qt::QueuedConnection);
    });
}

void AudiobookPlayback::folderRead(const FolderRead &read)
{
    m_reading = false;
    m_read = true;
    // The segments are stored before the signals go out, because currentPosition() accepts a saved
    // place only if its track is among them.
    m_audiobook = read.audiobook;
    m_segments = read.segments;
    emit audiobookRead();
    emit positionChanged();
    // The folder is kept even for a closed screen; the rest of the sequence only for an open one.
    if (m_open)
        awaitCover(m_generation);
}

void AudiobookPlayback::awaitCover(quint64 generation)
{
    if (generation != m_generation)
        return;
    if (!m_cover) {
        finishLoad(generation);
        return;
    }
    auto arrived = [this, generation](const QByteArray &bytes) {
        if (generation != m_generation)
            return;
        // Empty bytes mean no cover, which is also what a failed lookup ends in.
        m_artwork = bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes);
        emit artworkChanged();
        finishLoad(generation);
    };
    // A failed or cancelled lookup is a book without a cover: the player still
    // loads. A screen closed first hears nothing.
    const QFuture<QByteArray> cover = *std::exchange(m_cover, std::nullopt);
    whenFinished(QFuture<void>(cover), this, [arrived, cover] {
        QByteArray bytes;
        // result() rethrows an exception stored in the future. Swallowing it leaves bytes empty,
        // and arrived() still runs so that the load can finish.
        try {
            if (!cover.isCanceled() && cover.resultCount() > 0)
                bytes = cover.result();
        } catch (...) {
        }
        arrived(bytes);
    });
}

void AudiobookPlayback::finishLoad(quint64 generation)
{
    if (generation != m_generation)
        return;
    startPlayback();
    routeIntents();
}

std::optional<QString> AudiobookPlayback::authorText() const
{
    const QString authors = m_book.authors.join(QStringLiteral(", "));
    return authors.isEmpty() ? std::nullopt : std::optional<QString>(authors);
}

void AudiobookPlayback::startPlayback()
{
    // A book without readable chapters loads nothing. Callers therefore ask for the narrator again
    // after this call instead of assuming there is one.
    if (m_segments.isEmpty())
        return;
    m_player->load(
        m_segments, m_bookID, QLatin1String(format), m_book.title, authorText(), m_artwork, QString());
    // The media controls show the place and speed the screen shows, before the first play too.
    m_player->setRestingPlace({ chapterTitle(), currentPosition().seconds, chapterDuration() });
    m_player->setRate(m_rate);
    emit positionChanged();
}

// The utterance comes first, then the saved location, then a default position. The elapsed time of
// the utterance wins over the seconds in its locator, which may be older than the voice. A saved
// place whose track is outside the segments is ignored, and so is any saved place until the folder
// has been read.
AudiobookPosition AudiobookPlayback::currentPosition() const
{
    if (const NarrationState::Utterance *utterance = m_player->state().utterance()) {
        if (utterance->locator) {
            if (const auto parsed = AudiobookPosition::fromLocator(*utterance->locator)) {
                double seconds = utterance->elapsed.value_or(parsed->seconds);
                if (!std::isfinite(seconds) || seconds <= 0)
                    seconds = 0;
                return AudiobookPosition(parsed->track, seconds);
            }
        }
    }
    if (m_services.locations) {
        if (const auto saved = m_services.locations->location(m_bookID, QLatin1String(format))) {
            const auto parsed = AudiobookPosition::fromLocator(saved->locator);
            if (parsed && parsed->track < m_segments.size())
                return *parsed;
        }
    }
    return AudiobookPosition();
}

QString AudiobookPlayback::chapterTitle() const
{
    const qint64 track = currentPosition().track;
    return track < m_segments.size() ? m_segments[track].text : m_book.title;
}

// The duration the player reports for its utterance wins over the one read from the folder.
std::optional<double> AudiobookPlayback::chapterDuration() const
{
    if (const NarrationState::Utterance *utterance = m_player->state().utterance()) {
        if (utterance->duration)
            return utterance->duration;
    }
    const qint64 track = currentPosition().track;
    return track < m_segments.size() ? m_segments[track].duration : std::nullopt;
}

// Listening time left at the current speed, or none when the total is unknown. With chapters of
// 600, 900 and 2100 s, the second one at 300 s leaves 3600 - 300 - 600 = 2700 s, which is 1800 s
// at speed 1.5. Earlier chapters without a duration take nothing off.
std::optional<double> AudiobookPlayback::remainingTime() const
{
    if (!m_audiobook)
        return std::nullopt;
    const std::optional<double> total = m_audiobook->totalDuration();
    if (!total)
        return std::nullopt;
    const AudiobookPosition position = currentPosition();
    double left = *total - position.seconds;
    const qint64 behind = std::min<qint64>(position.track, m_segments.size());
    for (qint64 i = 0; i < behind; ++i)
        left -= m_segments[i].duration.value_or(0);
    // A speed that is not a number stays so, and its text reads "--:--".
    const double result = left / std::max(m_rate, 0.1);
    // Durations that do not add up to the total could give a negative rest, shown as 0. NaN fails
    // the comparison and passes through.
    return result < 0 ? 0.0 : result;
}

double AudiobookPlayback::displayedSeconds() const
{
    // While the user drags the slider its value hides the real position; the player is not moved
    // by it.
    return m_scrubbing ? *m_scrubbing : currentPosition().seconds;
}

void AudiobookPlayback::setScrubbing(std::optional<double> seconds)
{
    if (m_scrubbing == seconds)
        return;
    m_scrubbing = seconds;
    emit positionChanged();
}

void AudiobookPlayback::seek(qint64 track, double seconds)
{
    if (m_showingDriving)
        return; // car mode plays the book: a second voice never starts under it
    if (!m_player->narrator())
        startPlayback();
    // Still null when there was nothing to load, and the seek is then dropped. A negative track or
    // time becomes 0.
    if (Narrator *narrator = m_player->narrator())
        narrator->start(
            AudiobookPosition(std::max<qint64>(0, track), std::max(0.0, finiteOrZero(seconds))).locator());
}

void AudiobookPlayback::seekWithinChapter(double seconds)
{
    // A speaking narration is moved in place. Otherwise seek() starts it at the chapter the screen
    // shows.
    if (m_player->state().utterance()) {
        if (Narrator *narrator = m_player->narrator())
            narrator->seek(finiteOrZero(seconds));
        return;
    }
    seek(currentPosition().track, seconds);
}

void AudiobookPlayback::skip(double delta)
{
    if (m_player->state().utterance()) {
        if (Narrator *narrator = m_player->narrator())
            narrator->skip(finiteOrZero(delta));
        return;
    }
    const AudiobookPosition position = currentPosition();
    // Before the narration speaks, a skip back stops at the chapter's start: from 12 s, -30 gives
    // 0 and not the previous chapter.
    seek(position.track, std::max(0.0, position.seconds + finiteOrZero(delta)));
}

void AudiobookPlayback::previousChapter()
{
    const AudiobookPosition position = currentPosition();
    // More than 5 s in, or in the first chapter, this restarts the chapter. Track 3 at 6 s goes to
    // its own start, at 4 s to the start of track 2.
    if (position.seconds > 5 || position.track == 0)
        seek(position.track, 0);
    else
        seek(position.track - 1, 0);
}

void AudiobookPlayback::nextChapter()
{
    const AudiobookPosition position = currentPosition();
    // On the last chapter nothing happens.
    if (position.track + 1 < m_segments.size())
        seek(position.track + 1, 0);
}

void AudiobookPlayback::togglePlayPause()
{
    if (m_showingDriving)
        return; // car mode plays the book: a second voice never starts under it
    if (!m_player->narrator())
        startPlayback();
    m_player->togglePlayPause();
}

void AudiobookPlayback::teardown()
{
    // Comes first, so that a cover still on its way finds its number outdated and does not load
    // the player again after the stop.
    ++m_generation;
    m_open = false;
    m_sleepTimer->cancel();
    m_sleepTimer->setMode(SleepTimer::Mode::off());
    m_player->stop();
    if (m_services.routeIntents)
        m_services.routeIntents(std::nullopt);
}

void AudiobookPlayback::chooseRate(double rate)
{
    if (!std::isfinite(rate) || rate <= 0)
        return;
    // Stored before the comparison below, so choosing the current speed still writes it. A failed
    // write is only logged and the speed applies all the same.
    if (m_services.settings && !AudiobookRate::store(m_services.settings->defaults(), rate))
        qWarning("audiobook: the speed could not be stored");
    if (m_rate == rate)
        return;
    m_rate = rate;
    emit rateChanged();
    applyRate();
}

void AudiobookPlayback::applyRate()
{
    m_player->setRate(m_rate);
    emit positionChanged();
}

// Hands the book over to the car mode. The sleep timer and the player stop first, so that two
// voices never overlap, and the car's player gets the speed before it starts.
void AudiobookPlayback::startDriving()
{
    if (m_segments.isEmpty() || !m_services.carMode)
        return;
    m_sleepTimer->cancel();
    m_sleepTimer->setMode(SleepTimer::Mode::off());
    m_player->stop();
    AudiobookCarMode *car = m_services.carMode;
    car->setRate(m_rate);
    // The segments are copied into the function, which stays valid whatever happens to this
    // object.
    car->buildQueue(m_book, [segments = m_segments] { return segments; });
    // With an empty queue the flag stays unset, so seek() and togglePlayPause() keep working.
    if (car->itemCount() <= 0)
        return;
    setShowingDriving(true);
    car->start();
    // Runs after the flag is set, because routeIntents() picks the car's handlers by it.
    routeIntents();
}

void AudiobookPlayback::drivingClosed()
{
    setShowingDriving(false);
}

void AudiobookPlayback::setShowingDriving(bool showing)
{
    // A repeated close changes nothing, so the player is not loaded twice.
    if (m_showingDriving == showing)
        return;
    m_showingDriving = showing;
    emit showingDrivingChanged(showing);
    if (!showing) {
        // The player was stopped for the car mode. It is loaded again at the current place, and
        // the voice commands return to it.
        startPlayback();
        routeIntents();
    }
}

void AudiobookPlayback::routeIntents()
{
    if (!m_services.routeIntents)
        return;
    m_services.routeIntents(
        m_showingDriving && m_services.carMode ? m_services.carMode->intentHandlers() : playerHandlers());
}

VoiceIntentHandlers AudiobookPlayback::playerHandlers()
{
    using Outcome = VoiceIntentHandlers::Outcome;
    VoiceIntentHandlers handlers = playerIntentHandlers(m_player, m_book.title);
    // The bridge outlives the screen; a handler left behind finds nothing.
    QPointer<AudiobookPlayback> self(this);
    handlers.resume = [self] {
        if (!self || self->m_segments.isEmpty())
            return Outcome::nothingLoaded;
        if (!self->m_player->narrator())
            self->startPlayback();
        self->m_player->play(true);
        return Outcome::done;
    };
    // Before the narration speaks, next and previous start from the place the
    // screen shows, as its buttons do; then they move the narration itself.
    const auto moveNarration = handlers.next;
    handlers.next = [self, moveNarration] {
        if (!self || self->m_segments.isEmpty())
            return Outcome::nothingLoaded;
        if (self->m_player->state().utterance())
            return moveNarration();
        if (self->currentPosition().track + 1 >= self->m_segments.size())
            return Outcome::atEdge;
        self->nextChapter();
        return Outcome::done;
    };
    const auto goBack = handlers.previous;
    handlers.previous = [self, goBack] {
        if (!self || self->m_segments.isEmpty())
            return Outcome::nothingLoaded;
        if (self->m_player->state().utterance())
            return goBack();
        const AudiobookPosition position = self->currentPosition();
        // Within the first half second of the book there is nothing to go back to. At 10 s of the
        // first chapter, skip() goes to 0 and the command counts as done.
        if (position.track == 0 && position.seconds < 0.5)
            return Outcome::atEdge;
        self->skip(-30);
        return Outcome::done;
    };
    return handlers;
}
