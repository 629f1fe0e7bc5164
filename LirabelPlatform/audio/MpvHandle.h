#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

struct mpv_handle;
struct mpv_event;

// One libmpv instance for audio only, set up the way every player of ours
// wants it; its events are delivered as signals on the owner's thread.
// LIRABEL_AUDIO_OUTPUT in the environment picks the audio output ("null" in tests).
class MpvHandle : public QObject
{
    Q_OBJECT

public:
    explicit MpvHandle(QObject *parent = nullptr);
    ~MpvHandle() override;

    // True when libmpv could be created and initialised.
    bool isValid() const { return m_handle != nullptr; }

    // The raw handle for the few calls this class does not wrap.
    mpv_handle *raw() const { return m_handle; }

    // Runs an mpv command given as its arguments; false when mpv refused it.
    bool command(const QStringList &arguments);

    // Runs an mpv command asynchronously; its reply comes later as an event.
    bool commandAsync(const QStringList &arguments, quint64 replyTag);

    // An integer property, or -1 when mpv has no value for it now.
    qint64 getInt(const char *name) const;

    // Sets a flag, a number or a text property; false when mpv refused it.
    bool setFlag(const char *name, bool value);
    bool setDouble(const char *name, double value);
    bool setString(const char *name, const QString &value);

    // Sets a flag or a number without waiting for mpv, which may be busy
    // playing out the end of a file; false when the request could not be sent.
    bool setFlagAsync(const char *name, bool value);
    bool setDoubleAsync(const char *name, double value);

    // A flag property, false when mpv has no value for it now.
    bool getFlag(const char *name) const;

    // A double property, or NaN when mpv has no value for it now.
    double getDouble(const char *name) const;

    // Asks mpv to report changes of a property through propertyChanged.
    void observeFlag(const char *name);
    void observeDouble(const char *name);

signals:
    // mpv began opening a playlist entry; the next fileLoaded is that entry's.
    void fileStarted(qint64 entryId);
    // A file was opened and can be played.
    void fileLoaded();
    // A playlist entry ended: reached its end, was replaced or failed (with mpv's reason text).
    void fileEnded(bool failed, const QString &reason, qint64 entryId, bool reachedEnd);
    // Playback resumed after a seek or a load.
    void playbackRestarted();
    // mpv ran the command sent by commandAsync with this tag, with the command's
    // result (a map, a number…; invalid when none); events after this one follow it.
    void commandReplied(quint64 replyTag, bool succeeded, const QVariant &result);
    // An observed property took a new value (invalid QVariant when unavailable).
    void propertyChanged(const QString &name, const QVariant &value);

private:
    void drainEvents();
    void handle(const mpv_event &event);

    mpv_handle *m_handle = nullptr;
};
