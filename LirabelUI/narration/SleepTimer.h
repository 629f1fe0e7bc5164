#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class NarrationPlayer;

// Stops an audiobook after a chosen time or at the end of the current chapter.
// The countdown only runs while the player is speaking and fades the volume
// out over the last ten seconds. GUI thread only.
class SleepTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double remaining READ remaining NOTIFY remainingChanged)
    Q_PROPERTY(bool isCounting READ isCounting NOTIFY isCountingChanged)

public:
    // Off, a countdown of some minutes, or the end of the current chapter.
    struct Mode {
        enum class Kind { off, minutes, endOfChapter };
        Kind kind = Kind::off;
        int minutes = 0; // only for Kind::minutes

        static Mode off() { return {}; }
        static Mode countdown(int minutes) { return {Kind::minutes, minutes}; }
        static Mode endOfChapter() { return {Kind::endOfChapter, 0}; }
        bool operator==(const Mode &) const = default;
    };

    // The countdown lengths the audiobook screen offers, in minutes.
    static const QList<int> presetMinutes;

    // A timer acting on player, which it holds weakly.
    explicit SleepTimer(NarrationPlayer *player, QObject *parent = nullptr);
    ~SleepTimer() override;

    Mode mode() const { return m_mode; }
    double remaining() const { return m_remaining; }
    bool isCounting() const { return m_countdown.isActive(); }

    // Cancels the current mode's effects, then starts the new one.
    void setMode(const Mode &mode);

    // Stops the countdown, puts the volume back and ends the chapter-end pause; the mode stays.
    void cancel();

    // One countdown step of elapsed seconds; counts only while speaking.
    void tick(double elapsed);

    // The player paused at a chapter end: the timer turns off.
    void chapterDidEnd();

signals:
    void modeChanged();
    void remainingChanged();
    void isCountingChanged();

private:
    void setModeValue(const Mode &mode);
    void setRemaining(double remaining);
    bool isPlaying() const;
    void pausePlayer();
    void setVolume(float volume);
    void setPausesAtChapterEnd(bool pauses);

    QPointer<NarrationPlayer> m_player;
    Mode m_mode;
    double m_remaining = 0;
    QTimer m_countdown;
};
