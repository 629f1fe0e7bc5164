/*
 * Drives one audio player through a list of chapters and turns its signals into narration states.
 * Commands end in load() or seekFile(), which move the player, and in publishState(), which builds
 * the utterance from the current chapter and the time inside it. Times come in two kinds: file
 * time, counted from the start of the audio file, and elapsed time, counted from the chapter's
 * start in that file. m_isPlaying holds what is wanted, not what the player reports, and is set
 * before the player is told, so that playingChanged() can tell a pause made here from one made
 * outside.
 */
#include "LirabelUI/narration/AudioFileNarrator.h"

#include "LirabelPlatform/audio/AudioPlayer.h"
#include "LirabelPlatform/audio/MpvAudioPlayer.h"
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/narration/NarrationFailure.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Chapter indexes, including the track in a locator, count within this filtered list and not
// within the list passed in.
QList<NarrationSegment> withAudio(const QList<NarrationSegment> &segments)
{
    QList<NarrationSegment> kept;
    for (const NarrationSegment &segment : segments)
        if (segment.audioURL)
            kept.append(segment);
    return kept;
}

} // namespace

AudioFileNarrator::AudioFileNarrator(const QList<NarrationSegment> &segments, std::unique_ptr<AudioPlayer> player,
                                     QObject *parent)
    : Narrator(parent), m_segments(withAudio(segments)),
      m_player(player ? std::move(player) : std::make_unique<MpvAudioPlayer>())
{
    connect(m_player.get(), &AudioPlayer::periodicTick, this, &AudioFileNarrator::tick);
    connect(m_player.get(), &AudioPlayer::playingChanged, this, &AudioFileNarrator::playingChanged);
    connect(m_player.get(), &AudioPlayer::itemDidEnd, this, &AudioFileNarrator::itemDidEnd);
    connect(m_player.get(), &AudioPlayer::seekCompleted, this, &AudioFileNarrator::seekCompleted);
    connect(m_player.get(), &AudioPlayer::itemFailed, this, &AudioFileNarrator::itemFailed);
}

AudioFileNarrator::~AudioFileNarrator()
{
    // The player goes first so none of its signals reaches a half-destroyed narrator.
    disconnect(m_player.get(), nullptr, this, nullptr);
}

void AudioFileNarrator::setRate(double rate)
{
    // While paused the rate is only remembered; play(m_rate) hands it over on the next start.
    m_rate = rate;
    if (m_isPlaying)
        m_player->setSpeed(rate);
}

float AudioFileNarrator::volume() const
{
    return m_player->volume();
}

void AudioFileNarrator::setVolume(float volume)
{
    // NaN passes through std::clamp unchanged, so a value that is not finite is turned into
    // silence first.
    m_player->setVolume(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f);
}

double AudioFileNarrator::chapterStart(int index) const
{
    if (index < 0 || index >= m_segments.size())
        return 0;
    const double start = m_segments[index].audioStart.value_or(0.0);
    return std::isfinite(start) ? start : 0.0;
}

// The segment's own length wins. Without one, the chapter is taken to run to the end of its file,
// which is known only while that file is loaded: in a file of 3600 s, a chapter starting at 3000 s
// gets 600 s.
std::optional<double> AudioFileNarrator::chapterDuration(int index) const
{
    if (index < 0 || index >= m_segments.size())
        return std::nullopt;
    const NarrationSegment &segment = m_segments[index];
    if (segment.duration && std::isfinite(*segment.duration) && *segment.duration > 0)
        return segment.duration;
    if (m_loadedURL && segment.audioURL == m_loadedURL && m_player->hasItem()) {
        const double fileDuration = m_player->duration();
        if (std::isfinite(fileDuration) && fileDuration > 0)
            return std::max(fileDuration - chapterStart(index), 0.0);
    }
    return std::nullopt;
}

// A seek in flight comes first, because the player's clock may still show the old place; then the
// frozen pause position; then the clock itself. Everything that measures elapsed time goes through
// here.
double AudioFileNarrator::fileTime() const
{
    if (m_pendingFileTime)
        return *m_pendingFileTime;
    if (m_pausedAt)
        return *m_pausedAt;
    const double t = m_player->currentTime();
    return std::isfinite(t) && t > 0 ? t : 0.0;
}

double AudioFileNarrator::elapsedInChapter() const
{
    return fileTime() - chapterStart(m_currentIndex);
}

void AudioFileNarrator::publishState(std::optional<double> elapsed)
{
    if (!m_player->hasItem() || m_currentIndex < 0 || m_currentIndex >= m_segments.size())
        return;
    // A late tick or playing change must not turn a finished narration back into a paused one.
    if (state().kind() == NarrationState::Kind::finished && !m_isPlaying)
        return;
    double e = elapsed.value_or(elapsedInChapter());
    if (!std::isfinite(e) || e < 0)
        e = 0;
    // Only the locator is rounded: at 137 s it says 135, and stays the same until 140, while
    // elapsed and progression keep the 137.
    const double rounded = e > 0 ? std::floor(e / 5.0) * 5.0 : 0.0;
    QList<std::optional<double>> durations;
    durations.reserve(m_segments.size());
    for (const NarrationSegment &segment : m_segments)
        durations.append(segment.duration);
    NarrationState::Utterance utterance;
    utterance.text = m_segments[m_currentIndex].text;
    utterance.locator = AudiobookPosition(m_currentIndex, rounded).locator();
    utterance.progression = AudiobookPosition::progression(m_currentIndex, e, durations);
    utterance.elapsed = e;
    utterance.duration = chapterDuration(m_currentIndex);
    setState(m_isPlaying ? NarrationState::speaking(utterance) : NarrationState::paused(utterance));
}

// Moves within the loaded file. The target stands in for the clock until seekCompleted() reports
// that same value, and any frozen pause position is dropped because the place has changed.
void AudioFileNarrator::seekFile(double target)
{
    m_pausedAt.reset();
    m_pendingFileTime = std::max(target, 0.0);
    m_player->seek(*m_pendingFileTime);
}

// Makes a chapter current and puts the player at offset seconds into it, playing or paused. An
// index out of range changes nothing. Chapters that share the loaded file are reached by a seek
// alone, without opening it again.
void AudioFileNarrator::load(int index, bool autoplay, double offset)
{
    if (index < 0 || index >= m_segments.size() || !m_segments[index].audioURL)
        return;
    m_currentIndex = index;
    m_pausedAt.reset();
    const QUrl file = *m_segments[index].audioURL;
    if (!(m_loadedURL == file && m_player->hasItem())) {
        // A seek still pending belongs to the file being replaced.
        m_pendingFileTime.reset();
        m_player->load(file);
        m_loadedURL = file;
    }
    const double target = chapterStart(index) + offset;
    // A chapter starting at 600 s entered at 12 s seeks to 612. A target of 0 needs a seek only if
    // the player has already moved on, as when going back to the first chapter of the same file.
    if (target > 0 || m_player->currentTime() > 0.5)
        seekFile(target);
    m_isPlaying = autoplay;
    if (autoplay)
        m_player->play(m_rate);
    else
        m_player->pause();
    // The offset is passed in rather than read back from the player's clock.
    publishState(offset);
}

// The next chapter is current and its paused state published before the signal goes out, so a
// listener already sees the new place.
void AudioFileNarrator::pauseAtChapterEndInto(int index)
{
    load(index, false, 0);
    emit pausedAtChapterEnd();
}

void AudioFileNarrator::finish()
{
    m_isPlaying = false;
    m_player->pause();
    setState(NarrationState::finished());
}

void AudioFileNarrator::start(const std::optional<QString> &locator)
{
    if (m_segments.isEmpty()) {
        setState(NarrationState::finished());
        return;
    }
    int chapter = 0;
    double offset = 0;
    if (locator) {
        if (const auto position = AudiobookPosition::fromLocator(*locator)) {
            // A track beyond the list falls on the last chapter: track 12 of 10 chapters gives
            // index 9. A locator that cannot be parsed starts the first chapter from its
            // beginning.
            chapter = int(std::clamp<qint64>(position->track, 0, m_segments.size() - 1));
            offset = std::isfinite(position->seconds) && position->seconds > 0 ? position->seconds : 0.0;
        }
    }
    load(chapter, true, offset);
}

void AudioFileNarrator::pause()
{
    if (!m_player->hasItem())
        return;
    m_isPlaying = false;
    // Sound already handed to the output still plays out and moves mpv's
    // clock on a little: the pause stays where the listener stopped it.
    m_pausedAt = fileTime();
    m_player->pause();
    publishState();
}

void AudioFileNarrator::resume()
{
    // After stop() or a failure without a loaded item, the current chapter is loaded again from
    // its start.
    if (!m_player->hasItem()) {
        load(m_currentIndex, true, 0);
        return;
    }
    m_isPlaying = true;
    m_pausedAt.reset();
    m_player->play(m_rate);
    publishState();
}

// Unloads the file but keeps m_currentIndex, so a later resume() or seek() opens the same chapter.
void AudioFileNarrator::stop()
{
    m_isPlaying = false;
    m_player->pause();
    m_player->unload();
    m_loadedURL.reset();
    m_pendingFileTime.reset();
    m_pausedAt.reset();
    setState(NarrationState::idle());
}

void AudioFileNarrator::next()
{
    if (m_currentIndex + 1 < m_segments.size())
        load(m_currentIndex + 1, m_isPlaying || !m_player->hasItem(), 0);
    else
        finish();
}

void AudioFileNarrator::previous()
{
    // Goes back 30 s rather than to a chapter's start, crossing into earlier chapters if needed.
    skip(-30);
}

void AudioFileNarrator::skip(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    if (!m_player->hasItem()) {
        load(m_currentIndex, true, std::max(seconds, 0.0));
        return;
    }
    // The time lands in whichever chapter it falls in, however many it crosses;
    // never before the start of the book, nor past one second before its end.
    int index = m_currentIndex;
    // At 10 s into a chapter, skipping -30 gives -20; if the chapter before lasts 100 s, the loop
    // lands at 80 s in it.
    double target = std::max(elapsedInChapter(), 0.0) + seconds;
    while (target < 0) {
        if (index == 0) {
            target = 0;
            break;
        }
        --index;
        const std::optional<double> duration = chapterDuration(index);
        // A chapter of unknown length is entered at its start.
        target = duration ? target + *duration : 0.0;
    }
    // Going forward, 90 s plus 30 in a chapter of 100 s becomes 20 s in the next. A chapter of
    // unknown length ends the loop, since there is no end to compare with.
    for (std::optional<double> duration = chapterDuration(index); duration && target >= *duration;
         duration = chapterDuration(index)) {
        if (index + 1 >= m_segments.size()) {
            target = std::max(*duration - 1, 0.0);
            break;
        }
        target -= *duration;
        ++index;
    }
    // Staying in the chapter needs only a seek; load() keeps the playing or paused state across
    // chapters.
    if (index == m_currentIndex)
        seek(target);
    else
        load(index, m_isPlaying, target);
}

// Takes seconds within the current chapter and holds them between 0 and its length, when that is
// known. With nothing loaded, the chapter is opened paused at that place.
void AudioFileNarrator::seek(double seconds)
{
    if (!m_player->hasItem()) {
        load(m_currentIndex, false, std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
        return;
    }
    double time = std::isfinite(seconds) ? seconds : 0.0;
    if (const auto duration = chapterDuration(m_currentIndex); duration && *duration < time)
        time = *duration;
    time = std::max(time, 0.0);
    seekFile(chapterStart(m_currentIndex) + time);
    publishState(time);
}

// Besides refreshing the state, notices chapter ends inside a shared file, where the player
// reports no end of item.
void AudioFileNarrator::tick()
{
    const std::optional<double> duration = chapterDuration(m_currentIndex);
    if (m_isPlaying && m_currentIndex + 1 < m_segments.size() && duration) {
        const double elapsed = elapsedInChapter();
        // The second case lets a chapter of length 0 be passed although no time elapses in it.
        const bool atEnd = (elapsed > 0 && elapsed >= *duration) || (elapsed <= 0 && *duration == 0);
        // A next chapter in another file is left to itemDidEnd(). Here the sound simply runs on
        // and only the index moves, so elapsed time is then counted from the new chapter's start.
        if (atEnd && m_segments[m_currentIndex + 1].audioURL == m_loadedURL) {
            if (m_pausesAtChapterEnd)
                pauseAtChapterEndInto(m_currentIndex + 1);
            else
                m_currentIndex += 1;
        }
    }
    publishState();
}

void AudioFileNarrator::playingChanged(bool playing)
{
    if (!playing && m_isPlaying && m_player->hasItem()) {
        const double itemDuration = m_player->duration();
        // The player may stop just before it reports the end. In a file of 300 s, a stop from
        // 299.5 s on keeps m_isPlaying set, leaving itemDidEnd() to move on.
        const bool nearEnd = std::isfinite(itemDuration) && itemDuration > 0 && fileTime() >= itemDuration - 0.5;
        if (!nearEnd)
            m_isPlaying = false; // paused from outside
    }
    publishState();
}

void AudioFileNarrator::itemDidEnd()
{
    if (m_currentIndex + 1 < m_segments.size()) {
        if (m_pausesAtChapterEnd)
            pauseAtChapterEndInto(m_currentIndex + 1);
        else
            load(m_currentIndex + 1, true, 0);
        return;
    }
    finish();
}

void AudioFileNarrator::seekCompleted(double target)
{
    // Only the latest seek counts: after two quick seeks, completion of the first leaves the
    // second target in place.
    if (m_pendingFileTime && *m_pendingFileTime == target) {
        m_pendingFileTime.reset();
        publishState();
    }
}

// Uses the elapsed time last published, unrounded, so it must be asked for while the state still
// has an utterance.
std::optional<QString> AudioFileNarrator::exactLocator() const
{
    const NarrationState::Utterance *utterance = state().utterance();
    if (!utterance || !utterance->elapsed)
        return std::nullopt;
    return AudiobookPosition(m_currentIndex, *utterance->elapsed).exactLocator();
}

bool AudioFileNarrator::isSounding() const
{
    return state().isSpeaking() && m_player->isSounding();
}

void AudioFileNarrator::itemFailed(AudioFailure failure)
{
    // A file that cannot be played must not look like silent playback.
    const int index = std::clamp(m_currentIndex, 0, int(std::max<qsizetype>(m_segments.size() - 1, 0)));
    QString name;
    if (index < m_segments.size()) {
        name = m_segments[index].text.trimmed();
        if (name.isEmpty() && m_segments[index].audioURL)
            name = QFileInfo(m_segments[index].audioURL->toLocalFile()).fileName();
    }
    m_isPlaying = false;
    // Forgetting the file makes the next load() open it again, even if the player still holds an
    // item.
    m_loadedURL.reset();
    m_pendingFileTime.reset();
    m_pausedAt.reset();
    setState(NarrationState::failed(NarrationFailure::forTrack(failure, name)));
}
