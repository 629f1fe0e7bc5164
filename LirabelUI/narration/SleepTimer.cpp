/*
 * Runs one sleep mode at a time on a narration player: a one-second countdown that fades the
 * volume and then pauses, or a request that the player pause at the end of a segment. Setting a
 * mode first undoes the effects of the one before, so the two never overlap. Both ways of running
 * out go through cancel() before the mode turns to off, which leaves the volume full and the
 * chapter-end pause cleared.
 */
#include "LirabelUI/narration/SleepTimer.h"

#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"

#include <algorithm>

const QList<int> SleepTimer::presetMinutes{5, 10, 15, 30, 45, 60};

SleepTimer::SleepTimer(NarrationPlayer *player, QObject *parent)
    : QObject(parent), m_player(player)
{
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, [this] { tick(1); });
    if (player)
        connect(player, &NarrationPlayer::pausedAtSegmentEnd, this, &SleepTimer::chapterDidEnd);
}

SleepTimer::~SleepTimer() = default;

bool SleepTimer::isPlaying() const
{
    return m_player && m_player->state().isSpeaking();
}

void SleepTimer::pausePlayer()
{
    if (m_player && m_player->narrator())
        m_player->narrator()->pause();
}

void SleepTimer::setVolume(float volume)
{
    if (m_player)
        m_player->setVolume(volume);
}

void SleepTimer::setPausesAtChapterEnd(bool pauses)
{
    if (m_player)
        m_player->setPausesAtSegmentEnd(pauses);
}

void SleepTimer::setModeValue(const Mode &mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void SleepTimer::setRemaining(double remaining)
{
    if (m_remaining == remaining)
        return;
    m_remaining = remaining;
    emit remainingChanged();
}

void SleepTimer::setMode(const Mode &mode)
{
    // Without this, a change from minutes to chapter end would leave the old countdown running and
    // the volume partly faded.
    cancel();
    setModeValue(mode);
    switch (mode.kind) {
    case Mode::Kind::minutes:
        setRemaining(double(std::max(mode.minutes, 0)) * 60.0);
        m_countdown.start();
        emit isCountingChanged();
        break;
    case Mode::Kind::endOfChapter:
        setPausesAtChapterEnd(true);
        break;
    case Mode::Kind::off:
        break;
    }
}

void SleepTimer::cancel()
{
    if (m_countdown.isActive()) {
        m_countdown.stop();
        emit isCountingChanged();
    }
    setRemaining(0);
    setVolume(1.0f);
    setPausesAtChapterEnd(false);
}

void SleepTimer::tick(double elapsed)
{
    if (m_mode.kind != Mode::Kind::minutes || !isPlaying())
        return;
    setRemaining(std::max(m_remaining - elapsed, 0.0));
    // With 4 seconds left the volume is 0.4; above 10 seconds it is not touched.
    if (m_remaining <= 10)
        setVolume(float(m_remaining / 10.0));
    if (m_remaining <= 0) {
        // The pause comes before cancel(), which sets the volume back to 1: the other way round,
        // the last words could sound at full volume.
        pausePlayer();
        cancel();
        setModeValue(Mode::off());
    }
}

void SleepTimer::chapterDidEnd()
{
    cancel();
    setModeValue(Mode::off());
}
