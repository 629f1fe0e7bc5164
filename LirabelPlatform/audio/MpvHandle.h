#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>

struct mpv_handle;
struct mpv_event;

// One libmpv instance for audio only, set up the way every player of ours
// wants it; its events are delivered as signals on the owner's thread. Every
// request is sent without waiting for mpv, which may be busy opening a file or
// playing out the end of one: what mpv did comes back as a signal.
// LIRABEL_AUDIO_OUTPUT in the environment picks the audio output: a driver
// ("null" in tests, "pulse"…) or a driver and its device ("alsa/hw:1").
class MpvHandle : public QObject
{
    Q_OBJECT

public:
    // How a playlist entry ended.
    enum class End {
        reachedEnd, // played (or was taken by a seek) to its end
        stopped, // replaced or stopped
        nothingPlayed, // opened, but ended before any sound (empty, or a seek to its very end)
        failed, // could not be read or played
        noOutput, // no audio output could be opened: no sound server, no device
    };
    Q_ENUM(End)

    explicit MpvHandle(QObject *parent = nullptr);
    // Stops the sound at once and lets mpv shut down on a worker thread.
    ~MpvHandle() override;

    // True when libmpv could be created and initialised.
    bool isValid() const { return m_handle != nullptr; }

    // The raw handle for the few calls this class does not wrap (only before the first request).
    mpv_handle *raw() const { return m_handle; }

    // Runs an mpv command; its reply comes later through requestReplied with
    // the tag. False when the request could not be sent.
    bool command(const QStringList &arguments, quint64 replyTag = 0);

    // Sets a property; requestReplied reports with the tag when mpv has
    // taken it. False when the request could not be sent.
    bool setFlag(const char *name, bool value, quint64 replyTag = 0);
    // Pauses, or plays once no other output of the process is sounding: a
    // voice that takes over is heard after the one before has fallen silent,
    // never over its last words. Whatever comes first of that silence and
    // longestWaitForSilence lets the sound out; until then mpv stays paused
    // and the reply to the tag waits. A later call replaces a waiting one.
    bool setPaused(bool paused, quint64 replyTag = 0);
    bool setDouble(const char *name, double value, quint64 replyTag = 0);

    // Asks mpv to report changes of a property through propertyChanged.
    void observeFlag(const char *name);
    void observeDouble(const char *name);

    // Whether this handle is producing sound now: an output is open and playback
    // runs (counted in AudioOutputs too).
    bool isSounding() const { return m_outputOpen && !m_coreIdle; }

    // The longest a play waits for the other outputs' silence (one whose
    // silence is never told must not leave this one mute).
    static constexpr int longestWaitForSilence = 1000; // ms

signals:
    // mpv began opening a playlist entry; the next fileLoaded is that entry's.
    void fileStarted(qint64 entryId);
    // A file was opened and can be played.
    void fileLoaded();
    // A playlist entry ended, with mpv's reason text for a failure.
    void fileEnded(qint64 entryId, MpvHandle::End end, const QString &reason);
    // Playback resumed after a seek or a load.
    void playbackRestarted();
    // mpv handled the request sent with this tag (a command or a property),
    // with the command's result (a map, a number…; invalid when none); the
    // events that follow come after it.
    void requestReplied(quint64 replyTag, bool succeeded, const QVariant &result);
    // An observed property took a new value (invalid QVariant when unavailable).
    void propertyChanged(const QString &name, const QVariant &value);
    // isSounding() changed.
    void soundingChanged(bool sounding);

private:
    void drainEvents();
    void handle(const mpv_event &event);
    void setSoundState(bool outputOpen, bool coreIdle);
    void playIfOthersSilent();
    void releaseWaitingPlay();

    mpv_handle *m_handle = nullptr;
    std::optional<quint64> m_waitingPlay; // the reply tag of a play waiting for the others' silence
    QTimer m_waitForSilence;
    bool m_outputOpen = false;
    bool m_coreIdle = true;
};
