#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class MediaSession;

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

    MediaSession *session() const { return m_session; }

private:
    void announceChanges();

    MediaSession *m_session;
    QString m_serviceName;
    QVariantMap m_lastAnnounced;
};
