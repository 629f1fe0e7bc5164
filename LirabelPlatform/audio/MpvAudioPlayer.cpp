#include "LirabelPlatform/audio/MpvAudioPlayer.h"

#include "LirabelPlatform/audio/MpvHandle.h"

#include <QMetaObject>

#include <cmath>
#include <limits>

MpvAudioPlayer::MpvAudioPlayer(QObject *parent)
    : AudioPlayer(parent), m_mpv(new MpvHandle(this))
{
    m_mpv->observeFlag("pause");
    m_mpv->observeFlag("eof-reached");
    connect(m_mpv, &MpvHandle::propertyChanged, this, &MpvAudioPlayer::onPropertyChanged);
    connect(m_mpv, &MpvHandle::fileEnded, this,
            [this](bool failed, const QString &reason, qint64 entryId) {
                // The end of an item replaced since (it may still be on its way) is not this item's.
                if (entryId == m_entryId)
                    onFileEnded(failed, reason);
            });
    connect(m_mpv, &MpvHandle::fileStarted, this, [this](qint64 entryId) { m_startedEntryId = entryId; });
    // Opening and seek reports of a file replaced since belong to nothing here.
    connect(m_mpv, &MpvHandle::fileLoaded, this, [this] {
        if (m_startedEntryId != m_entryId)
            return;
        m_loaded = true;
        // A seek asked for while the file was opening applies now.
        if (m_seekBeforeLoad) {
            const double target = *m_seekBeforeLoad;
            m_seekBeforeLoad.reset();
            seek(target);
        }
    });
    connect(m_mpv, &MpvHandle::commandReplied, this, [this](quint64 tag, bool succeeded) {
        if (tag == m_seekTag && m_lastSeekTarget) {
            m_seekTaken = succeeded;
            if (!succeeded)
                m_lastSeekTarget.reset();
        }
    });
    connect(m_mpv, &MpvHandle::playbackRestarted, this, [this] {
        if (m_startedEntryId == m_entryId && m_lastSeekTarget && m_seekTaken) {
            m_seekTaken = false;
            const double target = *m_lastSeekTarget;
            m_lastSeekTarget.reset();
            emit seekCompleted(target);
            reportEndIfReached();
        }
    });
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &AudioPlayer::periodicTick);
}

MpvAudioPlayer::~MpvAudioPlayer() = default;

void MpvAudioPlayer::load(const QUrl &file)
{
    m_loaded = false;
    m_wantsPlaying = false; // a new item waits paused at its start for play()
    m_endReported = false;
    dropPendingSeek();
    m_mpv->setFlag("pause", true);
    const QString target = file.isLocalFile() ? file.toLocalFile() : file.toString();
    m_hasItem = m_mpv->command({QStringLiteral("loadfile"), target, QStringLiteral("replace")});
    // "replace" leaves the new entry alone in the playlist.
    m_entryId = m_hasItem ? m_mpv->getInt("playlist/0/id") : -1;
    if (!m_hasItem)
        emit itemFailed(QStringLiteral("loadfile refused"));
}

void MpvAudioPlayer::unload()
{
    m_hasItem = false;
    m_wantsPlaying = false;
    m_loaded = false;
    dropPendingSeek();
    m_mpv->setFlag("pause", true);
    m_mpv->command({QStringLiteral("stop")});
    setPlaying(false);
}

double MpvAudioPlayer::currentTime() const
{
    if (!m_loaded)
        return m_seekBeforeLoad.value_or(0.0);
    const double t = m_mpv->getDouble("time-pos");
    return std::isfinite(t) ? t : 0.0;
}

double MpvAudioPlayer::duration() const
{
    return m_loaded ? m_mpv->getDouble("duration") : std::numeric_limits<double>::quiet_NaN();
}

void MpvAudioPlayer::seek(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    m_lastSeekTarget = seconds;
    m_endReported = false;
    ++m_seekTag;
    m_seekTaken = false;
    if (!m_loaded) {
        m_seekBeforeLoad = seconds;
        return;
    }
    // Sent asynchronously so that its reply marks where in mpv's events the seek begins.
    if (!m_mpv->commandAsync(
            { QStringLiteral("seek"), QString::number(seconds, 'f', 6), QStringLiteral("absolute+exact") },
            m_seekTag))
        m_lastSeekTarget.reset();
}

void MpvAudioPlayer::play(double speed)
{
    setSpeed(speed);
    m_wantsPlaying = true;
    m_mpv->setFlag("pause", false);
    // keep-open holds a file that a seek took to its end while paused: mpv
    // pauses again at once and never reports that end, so it is looked for
    // here, once mpv has taken the unpause.
    QMetaObject::invokeMethod(this, &MpvAudioPlayer::reportEndIfReached, Qt::QueuedConnection);
}

void MpvAudioPlayer::pause()
{
    m_wantsPlaying = false;
    m_mpv->setFlag("pause", true);
}

void MpvAudioPlayer::reportEndIfReached()
{
    // A seek under way may leave the end; its restart looks again.
    if (!m_hasItem || !m_loaded || !m_wantsPlaying || m_lastSeekTarget || m_seekBeforeLoad)
        return;
    // Asked to play, mpv pauses only at the end (keep-open); after a seek it
    // may do so before eof-reached turns true, and then reports neither.
    if (m_mpv->getFlag("eof-reached") || m_mpv->getFlag("pause"))
        reportEnd();
}

void MpvAudioPlayer::reportEnd()
{
    if (m_endReported)
        return;
    m_endReported = true;
    emit itemDidEnd();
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
    ++m_seekTag; // a late reply of the dropped seek matches nothing
    m_seekTaken = false;
}

void MpvAudioPlayer::setPlaying(bool playing)
{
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
        setPlaying(m_hasItem && value.isValid() && !value.toBool());
        // mpv paused by itself: it may be at the end of the file.
        if (!m_playing)
            reportEndIfReached();
    } else if (name == QLatin1String("eof-reached")) {
        if (!value.toBool())
            m_endReported = false;
        else if (m_hasItem)
            reportEnd();
    }
}

void MpvAudioPlayer::onFileEnded(bool failed, const QString &reason)
{
    // keep-open holds every file at its end, so only failures end an item here.
    if (!failed)
        return;
    m_hasItem = false;
    m_loaded = false;
    setPlaying(false);
    emit itemFailed(reason);
}
