#pragma once

#include "LirabelPlatform/mediasession/MediaSessionInfo.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class MediaSession;
class MprisPlayerAdaptor;

// Puts the media session on the session bus as an MPRIS 2 player
// ("org.mpris.MediaPlayer2.lirabel.instance<pid>") and keeps its properties
// in step with the session's current owner.
class MprisService : public QObject
{
    Q_OBJECT

public:
    explicit MprisService(MediaSession *session);

    // The bus name taken, empty when there is no session bus.
    QString serviceName() const { return m_serviceName; }

    // Player properties as MPRIS defines them, read from the session.
    QString playbackStatus() const;
    double rate() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const;
    // The object path naming what plays now; empty when nothing does.
    QString trackId() const;

    MediaSession *session() const { return m_session; }

    // MPRIS SetPosition: ignored unless trackId names what plays now and
    // the position lies within it.
    void setPosition(const QString &trackId, qlonglong positionMicroseconds);

private:
    void announceChanges();
    // Emits Seeked when the position moved otherwise than by playing on.
    void noticeJump();

    MediaSession *m_session;
    MprisPlayerAdaptor *m_player;
    QString m_serviceName;
    QVariantMap m_lastAnnounced;
    struct Heard {
        QString trackId;
        double seconds = 0;
        double rate = 0;
        qint64 atMilliseconds = 0;
    };
    std::optional<Heard> m_lastHeard;
    QElapsedTimer m_clock;
};
