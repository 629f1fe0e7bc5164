#pragma once

#include <QDialog>

class AudiobookPlayback;
class QTreeWidget;

// The list of chapters: a chosen chapter plays from its start and the sheet closes.
class AudiobookChaptersSheet : public QDialog
{
    Q_OBJECT

public:
    AudiobookChaptersSheet(AudiobookPlayback *playback, QWidget *parent = nullptr);

    // Rebuilds the rows' marks after the position and the player's state.
    void refresh();

    QTreeWidget *list() const { return m_list; }

private:
    void choose(int index);

    AudiobookPlayback *m_playback;
    QTreeWidget *m_list;
    bool m_chosen = false;
};
