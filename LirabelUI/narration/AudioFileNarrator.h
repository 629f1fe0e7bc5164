#pragma once

#include "LirabelPlatform/audio/AudioPlayer.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/narration/Narrator.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <optional>

// Plays segments backed by audio files, one chapter per segment: a whole file
// or a stretch of a file several chapters share. Reports the audiobook locator
// with the seconds rounded down to 5, so positions are saved at most every 5 s;
// where it stands exactly is told when the narration stops.
class AudioFileNarrator : public Narrator
{
    Q_OBJECT

public:
    // Keeps the segments that have an audio file; plays through player, or
    // through a new libmpv player when none is given.
    explicit AudioFileNarrator(const QList<NarrationSegment> &segments,
                               std::unique_ptr<AudioPlayer> player = nullptr, QObject *parent = nullptr);
    ~AudioFileNarrator() override;

    int currentIndex() const override { return m_currentIndex; }
    double rate() const override { return m_rate; }
    void setRate(double rate) override;
    std::optional<QString> voiceIdentifier() const override { return m_voiceIdentifier; }
    void setVoiceIdentifier(const std::optional<QString> &identifier) override { m_voiceIdentifier = identifier; }
    QList<NarrationVoice> voices() const override { return {}; }
    void start(const std::optional<QString> &locator) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void next() override;
    void previous() override;
    bool isSounding() const override;
    std::optional<QString> exactLocator() const override;
    bool supportsSeeking() const override { return true; }
    void skip(double seconds) override;
    void seek(double seconds) override;

    // The chapters played, in order.
    const QList<NarrationSegment> &segments() const { return m_segments; }

    // Output volume, stored clamped to 0 ... 1.
    float volume() const;
    void setVolume(float volume);

    // When set, reaching a chapter end loads the next chapter paused and emits pausedAtChapterEnd.
    bool pausesAtChapterEnd() const { return m_pausesAtChapterEnd; }
    void setPausesAtChapterEnd(bool pauses) { m_pausesAtChapterEnd = pauses; }

signals:
    // The narrator paused itself at a chapter end because pausesAtChapterEnd is set.
    void pausedAtChapterEnd();

private:
    double chapterStart(int index) const;
    std::optional<double> chapterDuration(int index) const;
    double fileTime() const;
    double elapsedInChapter() const;

    void load(int index, bool autoplay, double offset);
    void seekFile(double target);
    void publishState(std::optional<double> elapsed = std::nullopt);
    void pauseAtChapterEndInto(int index);
    void finish();

    void tick();
    void playingChanged(bool playing);
    void itemDidEnd();
    void seekCompleted(double target);
    void itemFailed(AudioFailure failure);

    QList<NarrationSegment> m_segments;
    std::unique_ptr<AudioPlayer> m_player;
    double m_rate = 1.0;
    std::optional<QString> m_voiceIdentifier;
    int m_currentIndex = 0;
    bool m_pausesAtChapterEnd = false;
    std::optional<QUrl> m_loadedURL;
    std::optional<double> m_pendingFileTime;
    // Where pause() stopped the file, reported until it plays or moves again.
    std::optional<double> m_pausedAt;
    bool m_isPlaying = false;
};
