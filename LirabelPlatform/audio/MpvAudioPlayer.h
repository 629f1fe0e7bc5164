#pragma once

#include "LirabelPlatform/audio/AudioPlayer.h"

#include <QTimer>

#include <optional>

class MpvHandle;

// The audio player over libmpv: one handle per player, exact seeks, speed
// changes with the pitch kept, pause at the end of each file.
class MpvAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    explicit MpvAudioPlayer(QObject *parent = nullptr);
    ~MpvAudioPlayer() override;

    void load(const QUrl &file) override;
    void unload() override;
    bool hasItem() const override { return m_hasItem; }
    double currentTime() const override;
    double duration() const override;
    void seek(double seconds) override;
    void play(double speed) override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    void setSpeed(double speed) override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;

private:
    void onPropertyChanged(const QString &name, const QVariant &value);
    void onFileEnded(bool failed, const QString &reason);
    void setPlaying(bool playing);
    void dropPendingSeek();
    // Reports the end of an item that is asked to play but stands at its end.
    void reportEndIfReached();
    void reportEnd();

    MpvHandle *m_mpv;
    QTimer m_tick;
    bool m_hasItem = false;
    qint64 m_entryId = -1; // mpv's playlist entry of the loaded item
    qint64 m_startedEntryId = -1; // the entry mpv reports events about now
    bool m_loaded = false;
    bool m_playing = false;
    bool m_wantsPlaying = false; // play() asked for sound, pause() did not since
    bool m_endReported = false; // itemDidEnd went out for the item where it stands
    float m_volume = 1.0f;
    std::optional<double> m_seekBeforeLoad;
    std::optional<double> m_lastSeekTarget;
    // The seek most recently sent to mpv, and whether mpv has taken it: a restart
    // reported before that (the opening's own, an earlier seek's) is not this seek's end.
    quint64 m_seekTag = 0;
    bool m_seekTaken = false;
};
