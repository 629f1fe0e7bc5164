#pragma once

#include "LirabelPlatform/audio/AudioFailure.h"
#include "LirabelPlatform/audio/MpvHandle.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class PcmStream;

// Plays one PcmStream at a time through libmpv while it is still being written,
// for the speech synthesizer. Lives on the GUI thread and never waits for mpv,
// which may be busy opening a stream: every request is sent asynchronously and
// every report checked against the stream it belongs to.
class PcmPlayer : public QObject
{
    Q_OBJECT

public:
    explicit PcmPlayer(QObject *parent = nullptr);
    ~PcmPlayer() override;

    // Starts playing the stream from its beginning, replacing any other.
    void play(const std::shared_ptr<PcmStream> &stream);
    // Stops at once and drops the stream.
    void stop();
    // Pauses or continues the current stream.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // Seconds of the current stream played so far.
    double currentTime() const;

    // Output volume, 0 to 1.
    void setVolume(float volume);

    // Whether sound comes out now: an audio output is open and plays a stream.
    bool isSounding() const;

signals:
    // The current stream played to its end, its last sample heard.
    void finished();
    // The current stream could not be played (no audio output, among others).
    void failed(AudioFailure failure, const QString &reason);

private:
    void onLoadReplied(quint64 tag, bool succeeded, const QVariant &result);
    void onFileEnded(qint64 entryId, MpvHandle::End end, const QString &reason);
    void onPropertyChanged(const QString &name, const QVariant &value);
    void fail(AudioFailure failure, const QString &reason);

    MpvHandle *m_mpv;
    std::shared_ptr<PcmStream> m_stream;
    bool m_paused = false;
    bool m_active = false; // the current stream is asked to play and has not ended
    quint64 m_loadTag = 0; // the loadfile of the current stream; older replies match nothing
    qint64 m_entryId = -1; // mpv's playlist entry of the current stream, once its loadfile replied
    qint64 m_startedEntryId = -1; // the entry mpv reports events about now
    bool m_dataEnded = false; // mpv played the current stream to its end
    double m_time = 0; // mpv's last report of the time played
    QElapsedTimer m_sinceTimeReport; // runs while the stream plays on from that report
};
