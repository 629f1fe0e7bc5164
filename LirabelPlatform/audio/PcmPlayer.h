#pragma once

#include <QObject>

#include <memory>

class MpvHandle;
class PcmStream;

// Plays one PcmStream at a time through libmpv while it is still being written,
// for the speech synthesizer. Lives on the GUI thread.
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

signals:
    // The current stream played to its end.
    void finished();
    // The current stream could not be played.
    void failed(const QString &reason);

private:
    MpvHandle *m_mpv;
    std::shared_ptr<PcmStream> m_stream;
    bool m_paused = false;
    bool m_active = false;
    qint64 m_entryId = -1;
};
