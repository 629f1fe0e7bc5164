/*
 * Answers MPRIS property reads straight from the session's current info and commands, and turns
 * session changes into D-Bus signals. The constructor attaches the adaptors, takes a bus name and
 * ties two slots to currentChanged: announceChanges sends the properties that differ from
 * m_lastAnnounced, then noticeJump compares the position with the one last heard. The path from
 * trackId is published by metadata and checked by setPosition and noticeJump, so that a position
 * is tied to its own track. An empty m_serviceName silences both kinds of signal while the reads
 * go on working.
 */
#include "LirabelPlatform/mediasession/MprisService.h"

#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelPlatform/mediasession/MprisAdaptors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>

#include <cmath>

namespace {

const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// NaN, infinity, zero and negative times give 0. The cap of 1e9 seconds makes the largest result
// 1e15, well within a qlonglong, so the cast cannot overflow; 2.5 gives 2500000.
qlonglong microseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return qlonglong(std::min(seconds, 1e9) * 1e6);
}

} // namespace

MprisService::MprisService(MediaSession *session)
    : QObject(session), m_session(session)
{
    // The adaptors become children of this object, through which registerObject finds what to
    // export, so they are made first.
    new MprisRootAdaptor(this);
    m_player = new MprisPlayerAdaptor(this);
    m_clock.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString name = QStringLiteral("org.mpris.MediaPlayer2.lirabel.instance%1")
                                 .arg(QCoreApplication::applicationPid());
        // The object goes up before the name, so a client that sees the name appear finds the
        // player there; m_serviceName stays empty if either step fails.
        if (bus.registerObject(objectPath, this) && bus.registerService(name))
            m_serviceName = name;
    }
    connect(session, &MediaSession::currentChanged, this, &MprisService::announceChanges);
    connect(session, &MediaSession::currentChanged, this, &MprisService::noticeJump);
}

QString MprisService::playbackStatus() const
{
    const auto info = m_session->currentInfo();
    if (!info)
        return QStringLiteral("Stopped");
    return info->playbackRate > 0 ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

double MprisService::rate() const
{
    const auto info = m_session->currentInfo();
    if (!info)
        return 1.0;
    // While playing, the true rate is reported; paused at a chosen 1.5 it gives 1.5, and a chosen
    // rate of 0 or NaN gives 1.0.
    if (info->playbackRate > 0)
        return info->playbackRate;
    // MPRIS forbids a rate of 0: a paused player shows the speed it will play at.
    return std::isfinite(info->chosenRate) && info->chosenRate > 0 ? info->chosenRate : 1.0;
}

QString MprisService::trackId() const
{
    const auto info = m_session->currentInfo();
    if (!info)
        return {};
    // A path of its own per chapter, so a SetPosition meant for the previous one is known stale.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The line feeds keep the fields apart, so "ab" with "c" differs from "a" with "bc", and a
    // missing duration is hashed as -1. Two chapters alike in title, album and duration share a
    // path.
    hash.addData(info->title.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(info->album.value_or(QString()).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(QByteArray::number(info->duration.value_or(-1), 'g', 12));
    return QStringLiteral("/org/lirabel/track/t") + QString::fromLatin1(hash.result().toHex().left(16));
}

void MprisService::setPosition(const QString &trackId, qlonglong positionMicroseconds)
{
    const auto info = m_session->currentInfo();
    // MPRIS: a stale track, a negative position or one past the end is ignored.
    if (!info || trackId != this->trackId() || positionMicroseconds < 0)
        return;
    // Without a known duration there is no end to check against, so the request is dropped; a
    // position equal to the duration passes.
    if (!info->duration || info->isLiveStream || positionMicroseconds > microseconds(*info->duration))
        return;
    m_session->setPosition(double(positionMicroseconds) / 1e6);
}

void MprisService::noticeJump()
{
    const auto info = m_session->currentInfo();
    if (!info || !info->elapsed || info->isLiveStream || !std::isfinite(*info->elapsed)) {
        m_lastHeard.reset();
        return;
    }
    const Heard now { trackId(), *info->elapsed, info->playbackRate, m_clock.elapsed() };
    if (m_lastHeard && m_lastHeard->trackId == now.trackId) {
        // Heard at 10 s at rate 1.5, a track is expected at 13 s after 2000 ms: 13.4 s counts as
        // playing on, 43 s emits Seeked with 43000000. The previous rate is used because it
        // applied in between; a paused stretch adds nothing.
        const double played = m_lastHeard->rate > 0
            ? double(now.atMilliseconds - m_lastHeard->atMilliseconds) / 1000.0 * m_lastHeard->rate
            : 0.0;
        // Playing on moves by the time passed; a skip, a slider or a
        // SetPosition moves by more, and the controls must hear of it.
        if (std::abs(now.seconds - (m_lastHeard->seconds + played)) > 1.0 && !m_serviceName.isEmpty())
            emit m_player->Seeked(microseconds(now.seconds));
    }
    m_lastHeard = now;
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    const auto info = m_session->currentInfo();
    if (!info)
        return map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    map.insert(QStringLiteral("xesam:title"), info->title);
    if (info->artist)
        map.insert(QStringLiteral("xesam:artist"), QStringList{*info->artist});
    if (info->album)
        map.insert(QStringLiteral("xesam:album"), *info->album);
    if (info->duration && !info->isLiveStream)
        map.insert(QStringLiteral("mpris:length"), microseconds(*info->duration));
    if (info->artworkFile)
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(*info->artworkFile).toString());
    return map;
}

qlonglong MprisService::position() const
{
    const auto info = m_session->currentInfo();
    return info && info->elapsed && !info->isLiveStream ? microseconds(*info->elapsed) : 0;
}

bool MprisService::canGoNext() const
{
    const auto c = m_session->currentCommands();
    return c && bool(c->next);
}

bool MprisService::canGoPrevious() const
{
    const auto c = m_session->currentCommands();
    return c && bool(c->previous);
}

bool MprisService::canPlay() const
{
    const auto c = m_session->currentCommands();
    return c && bool(c->play);
}

bool MprisService::canPause() const
{
    const auto c = m_session->currentCommands();
    return c && bool(c->pause);
}

bool MprisService::canSeek() const
{
    const auto c = m_session->currentCommands();
    return c && (bool(c->skip) || bool(c->seek));
}

bool MprisService::canControl() const
{
    return true;
}

void MprisService::announceChanges()
{
    if (m_serviceName.isEmpty())
        return;
    // Position is left out of this map, since it moves all the time while playing; noticeJump
    // reports jumps in it through Seeked.
    QVariantMap now{{QStringLiteral("PlaybackStatus"), playbackStatus()},
                    {QStringLiteral("Rate"), rate()},
                    {QStringLiteral("Metadata"), metadata()},
                    {QStringLiteral("CanGoNext"), canGoNext()},
                    {QStringLiteral("CanGoPrevious"), canGoPrevious()},
                    {QStringLiteral("CanPlay"), canPlay()},
                    {QStringLiteral("CanPause"), canPause()},
                    {QStringLiteral("CanSeek"), canSeek()}};
    QVariantMap changed;
    // On the first call m_lastAnnounced is empty, so value() gives an invalid variant and each
    // property counts as changed.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_lastAnnounced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_lastAnnounced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}
