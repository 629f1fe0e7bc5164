#pragma once

#include <QWidget>

class AudiobookPlayback;
class QToolButton;

// The five transport buttons: previous chapter, 30 s back, play or pause,
// 30 s forward, next chapter.
class AudiobookTransport : public QWidget
{
    Q_OBJECT

public:
    AudiobookTransport(AudiobookPlayback *playback, QWidget *parent = nullptr);

    // Shows play or pause after the player's state.
    void refresh();

    QToolButton *playPauseButton() const { return m_playPause; }
    QToolButton *button(int index) const;

private:
    AudiobookPlayback *m_playback;
    QList<QToolButton *> m_buttons;
    QToolButton *m_playPause = nullptr;
};
