#include "LirabelPlatform/audio/MpvAudioPlayer.h"

#include <QMetaObject>

#include <cmath>
#include <limits>

namespace {

// mpv's clock after an exact seek to 10 s may read 9.99998 s: the time a
// listener is shown is the time asked for, to the millisecond.
double toMilliseconds(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

} // namespace

MpvAudioPlayer::MpvAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
    , m_mpv(new MpvHandle(this))
    , m_duration(std::numeric_limits<double>::quiet_NaN())
{
    m_mpv->observeFlag("pause");
    m_mpv->observeDouble("time-pos");
    m_mpv->observeDouble("duration");
    connect(m_mpv, &MpvHandle::propertyChanged, this, &MpvAudioPlayer::onPropertyChanged);
    connect(m_mpv, &MpvHandle::requestReplied, this, &MpvAudioPlayer::onReplied);
    connect(m_mpv, &MpvHandle::fileStarted, this, [this](qint64 entryId) {
        m_latest = Entry {};
        m_latest.id = entryId;
    });
    connect(m_mpv, &MpvHandle::fileLoaded, this, [this] {
        m_latest.loaded = true;
        if (m_latest.id == m_entryId && m_entryId >= 0)
            entryLoaded();
    });
    connect(m_mpv, &MpvHandle::fileEnded, this,
        [this](qint64 entryId, MpvHandle::End end, const QString &reason) {
            if (entryId == m_latest.id) {
                m_latest.end = end;
                m_latest.reason = reason;
            }
            // The end of an item replaced since (it may still be on its way) is not this item's.
            if (entryId == m_entryId && m_entryId >= 0)
                entryEnded(end, reason);
        });
    connect(m_mpv, &MpvHandle::playbackRestarted, this, [this] {
        if (m_latest.id == m_entryId && m_lastSeekTarget && m_seekTaken)
            completeSeek();
    });
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &AudioPlayer::periodicTick);
}

MpvAudioPlayer::~MpvAudioPlayer() = default;

void MpvAudioPlayer::load(const QUrl &file)
{
    m_file = file;
    m_loaded = false;
    m_atEnd = false;
    m_wantsPlaying = false; // a new item waits paused at its start for play()
    m_endReported = false;
    m_time = 0;
    m_duration = std::numeric_limits<double>::quiet_NaN();
    dropPendingSeek();
    requestPause(true);
    sendLoad();
}

void MpvAudioPlayer::sendLoad()
{
    m_loaded = false;
    m_entryId = -1;
    m_loadTag = nextTag();
    const QString target = m_file->isLocalFile() ? m_file->toLocalFile() : m_file->toString();
    if (!m_mpv->command({ QStringLiteral("loadfile"), target, QStringLiteral("replace") }, m_loadTag)) {
        m_file.reset();
        emit itemFailed(AudioFailure::unplayable, QStringLiteral("loadfile refused"));
    }
    updatePlaying();
}

void MpvAudioPlayer::unload()
{
    m_file.reset();
    m_loadTag = 0;
    m_entryId = -1;
    m_wantsPlaying = false;
    m_loaded = false;
    m_atEnd = false;
    dropPendingSeek();
    requestPause(true);
    m_mpv->command({ QStringLiteral("stop") });
    updatePlaying();
}

double MpvAudioPlayer::currentTime() const
{
    if (!m_loaded && !m_atEnd && m_seekBeforeLoad)
        return *m_seekBeforeLoad;
    return m_time;
}

bool MpvAudioPlayer::isSounding() const
{
    return m_mpv->isSounding();
}

void MpvAudioPlayer::seek(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    m_lastSeekTarget = seconds;
    m_endReported = false;
    m_seekTag = nextTag();
    m_seekTaken = false;
    if (m_atEnd && m_file) {
        // mpv let go of the file at its end: it is opened again there.
        m_atEnd = false;
        m_seekBeforeLoad = seconds;
        sendLoad();
        return;
    }
    if (!m_loaded) {
        m_seekBeforeLoad = seconds;
        return;
    }
    sendSeek(seconds);
}

void MpvAudioPlayer::sendSeek(double target)
{
    m_seekedSinceLoad = true;
    // The reply marks where in mpv's events the seek begins.
    if (!m_mpv->command(
            { QStringLiteral("seek"), QString::number(target, 'f', 6), QStringLiteral("absolute+exact") },
            m_seekTag))
        completeSeek();
}

void MpvAudioPlayer::completeSeek()
{
    if (!m_lastSeekTarget)
        return;
    m_seekTaken = false;
    const double target = *m_lastSeekTarget;
    m_lastSeekTarget.reset();
    if (!m_atEnd)
        m_time = toMilliseconds(target);
    emit seekCompleted(target);
}

void MpvAudioPlayer::play(double speed)
{
    setSpeed(speed);
    m_wantsPlaying = true;
    requestPause(false);
    // An item that stands at its end (a seek took it there while paused)
    // ends as soon as it is asked to play, once the caller has taken the call.
    if (m_atEnd)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_atEnd && m_wantsPlaying)
                    reportEnd();
            },
            Qt::QueuedConnection);
}

void MpvAudioPlayer::pause()
{
    m_wantsPlaying = false;
    requestPause(true);
}

void MpvAudioPlayer::requestPause(bool paused)
{
    m_pauseRequested = paused;
    m_pauseTag = nextTag();
    m_pauseTaken = false;
    if (!m_mpv->setPaused(paused, m_pauseTag)) {
        m_pauseTaken = true;
        m_mpvPaused = true;
    }
    updatePlaying();
}

void MpvAudioPlayer::setSpeed(double speed)
{
    if (std::isfinite(speed) && speed > 0)
        m_mpv->setDouble("speed", speed);
}

void MpvAudioPlayer::setVolume(float volume)
{
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    m_mpv->setDouble("volume", double(m_volume) * 100.0);
}

void MpvAudioPlayer::dropPendingSeek()
{
    m_seekBeforeLoad.reset();
    m_lastSeekTarget.reset();
    m_seekTag = nextTag(); // a late reply of the dropped seek matches nothing
    m_seekTaken = false;
}

void MpvAudioPlayer::onReplied(quint64 tag, bool succeeded, const QVariant &result)
{
    if (tag == 0)
        return;
    if (tag == m_loadTag) {
        if (!succeeded) {
            m_file.reset();
            m_loadTag = 0;
            dropPendingSeek();
            updatePlaying();
            emit itemFailed(AudioFailure::unplayable, QStringLiteral("loadfile refused"));
            return;
        }
        m_entryId = result.toMap().value(QStringLiteral("playlist_entry_id"), -1).toLongLong();
        // mpv may have told of the entry before its loadfile replied.
        if (m_entryId >= 0 && m_latest.id == m_entryId) {
            if (m_latest.duration)
                m_duration = *m_latest.duration;
            if (m_latest.loaded)
                entryLoaded();
            if (m_latest.end)
                entryEnded(*m_latest.end, m_latest.reason);
        }
    } else if (tag == m_pauseTag) {
        m_pauseTaken = true;
        if (succeeded)
            m_mpvPaused = m_pauseRequested;
        updatePlaying();
    } else if (tag == m_seekTag && m_lastSeekTarget) {
        m_seekTaken = succeeded;
        // A seek mpv refused is over: the time stays mpv's.
        if (!succeeded)
            completeSeek();
    }
}

void MpvAudioPlayer::entryLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_seekedSinceLoad = false;
    m_atEnd = false;
    // A seek asked for while the file was opening applies now.
    if (m_seekBeforeLoad) {
        const double target = *m_seekBeforeLoad;
        m_seekBeforeLoad.reset();
        m_time = toMilliseconds(target);
        sendSeek(target);
    }
    updatePlaying();
}

void MpvAudioPlayer::entryEnded(MpvHandle::End end, const QString &reason)
{
    // A seek to the very end before any sound leaves mpv nothing to play: that is the end too.
    if (end == MpvHandle::End::nothingPlayed)
        end = m_loaded && m_seekedSinceLoad ? MpvHandle::End::reachedEnd : MpvHandle::End::failed;
    switch (end) {
    case MpvHandle::End::stopped:
    case MpvHandle::End::nothingPlayed:
        return;
    case MpvHandle::End::reachedEnd:
        // mpv ended the file before it took the seek sent since (mpv answers
        // a seek before the end that seek may bring): the end is the old
        // place's, and the file opens again at the place asked for. The
        // seek's refusal, still on its way, matches nothing.
        if (m_file && m_loaded && m_seekedSinceLoad && m_lastSeekTarget && !m_seekTaken) {
            m_seekBeforeLoad = *m_lastSeekTarget;
            m_seekTag = nextTag();
            sendLoad();
            return;
        }
        m_loaded = false;
        m_atEnd = true;
        if (std::isfinite(m_duration))
            m_time = m_duration;
        // A seek that took the item to its end ends with it.
        m_seekBeforeLoad.reset();
        completeSeek();
        updatePlaying();
        if (m_wantsPlaying)
            reportEnd();
        return;
    case MpvHandle::End::failed:
    case MpvHandle::End::noOutput:
        m_file.reset();
        m_loaded = false;
        m_atEnd = false;
        dropPendingSeek();
        updatePlaying();
        emit itemFailed(
            end == MpvHandle::End::noOutput ? AudioFailure::noOutput : AudioFailure::unplayable, reason);
        return;
    }
}

void MpvAudioPlayer::reportEnd()
{
    if (m_endReported)
        return;
    m_endReported = true;
    emit itemDidEnd();
}

void MpvAudioPlayer::updatePlaying()
{
    const bool playing = m_file && m_loaded && !m_atEnd && !m_mpvPaused;
    if (playing)
        m_tick.start();
    else
        m_tick.stop();
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void MpvAudioPlayer::onPropertyChanged(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("pause")) {
        // A report sent before mpv took the latest request tells of an older wish.
        if (!m_pauseTaken || !value.isValid())
            return;
        m_mpvPaused = value.toBool();
        updatePlaying();
        return;
    }
    const double seconds = value.toDouble();
    if (!value.isValid() || !std::isfinite(seconds))
        return;
    // Reports between a replace and the new entry's start are the old entry's.
    const bool current = m_entryId >= 0 && m_latest.id == m_entryId;
    if (name == QLatin1String("time-pos")) {
        if (current && m_loaded)
            m_time = toMilliseconds(std::max(seconds, 0.0));
    } else if (name == QLatin1String("duration") && seconds > 0) {
        m_latest.duration = seconds;
        if (current)
            m_duration = seconds;
    }
}
