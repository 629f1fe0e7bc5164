#pragma once

#include <QWidget>

class AudiobookPlayback;
class QLabel;
class QSlider;

// The chapter slider with its time row: elapsed, what is left of the book,
// what is left of the chapter. Dragging moves the texts; the narration moves
// on release.
class AudiobookPositionBar : public QWidget
{
    Q_OBJECT

public:
    AudiobookPositionBar(AudiobookPlayback *playback, QWidget *parent = nullptr);

    // Reads the position, the chapter length and the speed again.
    void refresh();

    QSlider *slider() const { return m_slider; }
    QLabel *elapsedLabel() const { return m_elapsed; }
    QLabel *remainingLabel() const { return m_remaining; }
    QLabel *chapterLeftLabel() const { return m_chapterLeft; }

private:
    void valueChosen(int ticks);

    AudiobookPlayback *m_playback;
    QSlider *m_slider;
    QLabel *m_elapsed;
    QLabel *m_remaining;
    QLabel *m_chapterLeft;
};
