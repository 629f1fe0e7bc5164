#pragma once

#include <QPushButton>

class AudiobookPlayback;
class QActionGroup;

// The speed menu: the eight speeds, the stored one ticked, labelled "1,5×".
class AudiobookSpeedMenu : public QPushButton
{
    Q_OBJECT

public:
    AudiobookSpeedMenu(AudiobookPlayback *playback, QWidget *parent = nullptr);

    // Shows the stored speed in the label and the ticked entry.
    void refresh();

    QActionGroup *entries() const { return m_entries; }

private:
    AudiobookPlayback *m_playback;
    QActionGroup *m_entries;
};
