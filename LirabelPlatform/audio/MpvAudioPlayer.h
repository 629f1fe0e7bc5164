#pragma once

#include "LirabelPlatform/audio/AudioPlayer.h"
#include "LirabelPlatform/audio/MpvHandle.h"

#include <QTimer>

#include <optional>

// The audio player over libmpv: one handle per player, exact seeks, speed
// changes with the pitch kept. Never waits for mpv: every request is sent
// asynchronously and what the getters say is what mpv last reported, checked
// against the item and the request it belongs to.
class MpvAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    explicit MpvAudioPlayer(QObject *parent = nullptr);
    ~MpvAudioPlayer() override;

    void load(const QUrl &file) override;
    void unload() override;
    bool hasItem() const override { return m_file.has_value(); }
    double currentTime() const override;
    double duration() const override { return m_duration; }
    void seek(double seconds) override;
    void play(double speed) override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    bool isSounding() const override;
    void setSpeed(double speed) override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;

private:
    // What mpv last told of the newest playlist entry it worked on; its
    // loadfile may not have replied yet when the first reports come.
    struct Entry {
        qint64 id = -1;
        bool loaded = false;
        std::optional<MpvHandle::End> end;
        QString reason;
        std::optional<double> duration;
    };

    quint64 nextTag() { return ++m_lastTag; }
    void sendLoad();
    void sendSeek(double target);
    void requestPause(bool paused);
    void entryLoaded();
    void entryEnded(MpvHandle::End end, const QString &reason);
    void completeSeek();
    void onReplied(quint64 tag, bool succeeded, const QVariant &result);
    void onPropertyChanged(const QString &name, const QVariant &value);
    void updatePlaying();
    void reportEnd();
    void dropPendingSeek();

    MpvHandle *m_mpv;
    QTimer m_tick;
    quint64 m_lastTag = 0;

    std::optional<QUrl> m_file; // the item
    quint64 m_loadTag = 0; // the loadfile of the item; an older reply matches nothing
    qint64 m_entryId = -1; // mpv's entry of the item, once its loadfile replied
    Entry m_latest;
    bool m_loaded = false; // mpv has the item open
    bool m_atEnd = false; // mpv ended the item at its end; a seek opens it again
    bool m_seekedSinceLoad = false; // a seek was sent since mpv opened the item
    double m_time = 0;
    double m_duration;

    bool m_wantsPlaying = false; // play() asked for sound, pause() did not since
    bool m_mpvPaused = true; // mpv's pause once it has taken the latest request
    quint64 m_pauseTag = 0;
    bool m_pauseRequested = true;
    bool m_pauseTaken = true; // reports of pause before the latest request are stale
    bool m_playing = false;
    bool m_endReported = false; // itemDidEnd went out for the end where it stands
    float m_volume = 1.0f;

    std::optional<double> m_seekBeforeLoad;
    std::optional<double> m_lastSeekTarget;
    // The seek most recently sent to mpv, and whether mpv has taken it: a restart
    // reported before that (the opening's own, an earlier seek's) is not this seek's end.
    quint64 m_seekTag = 0;
    bool m_seekTaken = false;
};
