#pragma once

#include "LirabelPlatform/mediasession/MediaSessionCommands.h"
#include "LirabelPlatform/mediasession/MediaSessionInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class MprisService;

// The one media session of the process, published over MPRIS 2 on the session
// bus. Each narration registers as an owner; the owner that last started to
// play, else the most recently activated one, that is still alive receives
// the commands and is what the controls show, so one owner leaving never
// disables another's commands. GUI thread only.
class MediaSession : public QObject
{
    Q_OBJECT

public:
    // The shared session; the MPRIS service appears on the bus with the first owner.
    static MediaSession &shared();

    // Makes owner the current one, with these commands (replacing its earlier ones).
    void activate(QObject *owner, const MediaSessionCommands &commands);
    // Sets what owner shows; shown only while owner is current. An owner that
    // publishes a playing record becomes current.
    void publish(QObject *owner, const std::optional<MediaSessionInfo> &info);
    // Forgets owner; the previous live owner becomes current again.
    void deactivate(QObject *owner);

    // The owner receiving commands now, or nullptr.
    QObject *currentOwner() const;
    // The current owner's commands and info.
    std::optional<MediaSessionCommands> currentCommands() const;
    std::optional<MediaSessionInfo> currentInfo() const;

    // The bus name of the MPRIS service, empty when no session bus was reached.
    QString serviceName() const;

    // Commands as the controls send them; each goes to the current owner.
    void play();
    void pause();
    void playPause();
    void next();
    void previous();
    void skip(double seconds);
    void setPosition(double seconds);

signals:
    // The current owner, its commands or its info changed.
    void currentChanged();

private:
    MediaSession();
    ~MediaSession() override;

    struct Entry {
        QPointer<QObject> owner;
        MediaSessionCommands commands;
        std::optional<MediaSessionInfo> info;
    };
    void prune();
    void ownerDestroyed();
    const Entry *current() const;
    void ensureService();

    QList<Entry> m_entries; // oldest first; the last live one is current
    MprisService *m_service = nullptr;
};
