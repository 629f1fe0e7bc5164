/*
 * Describes the two MPRIS interfaces that a desktop's media controls talk to, as QtDBus adaptors
 * on one MprisService. QtDBus reads them through the meta-object: the class info gives the
 * interface name, the properties and public slots give its members. Names and signatures are
 * therefore the contract with clients, and changing one breaks them. The root adaptor answers with
 * constants, while the player adaptor holds no playback state and asks the service for what
 * varies.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class MprisService;

// org.mpris.MediaPlayer2: who we are. Lirabel cannot be raised or quit from outside.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService *service);
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Lirabel"); }
    // Controls look up the application's desktop file by this name, which is why it comes without
    // the ".desktop" suffix.
    QString desktopEntry() const { return QStringLiteral("lirabel"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    // The interface requires both methods; doing nothing agrees with canRaise() and canQuit()
    // being false.
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the commands and the now-playing record.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisService *service);
    QString playbackStatus() const;
    double rate() const;
    void setRate(double) {} // speed belongs to the narration's own controls
    QVariantMap metadata() const;
    // Fixed at full volume: a client's write is accepted and ignored, and reading back still gives
    // 1.0.
    double volume() const { return 1.0; }
    void setVolume(double) {}
    qlonglong position() const;
    double minimumRate() const { return 0.5; }
    double maximumRate() const { return 3.0; }
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const;

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offsetMicroseconds);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong positionMicroseconds);
    // Does nothing, in line with the empty lists of URI schemes and MIME types above.
    void OpenUri(const QString &) {}

signals:
    // For jumps in position: clients work out the position from the rate in between, and cannot
    // foresee a jump.
    void Seeked(qlonglong positionMicroseconds);

private:
    // Not owned here: the service is the QObject parent and deletes this adaptor.
    MprisService *m_service;
};
