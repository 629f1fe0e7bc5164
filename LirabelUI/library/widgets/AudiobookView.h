#pragma once

#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"

#include <QDialog>
#include <QPointer>

class AudiobookChaptersSheet;
class AudiobookCover;
class AudiobookPositionBar;
class AudiobookSleepMenu;
class SpokenAnnouncement;
class AudiobookSpeedMenu;
class AudiobookTransport;
class QLabel;
class QPushButton;
class QStackedWidget;

// The player of an audiobook folder, shown window-modal over the book's sheet:
// cover, titles, the current chapter with its slider and times, the transport,
// speed and sleep-timer menus, the chapters and the car mode. Loads when shown;
// stops its narration and lets go of the voice shortcuts when it goes away.
class AudiobookView : public QDialog
{
    Q_OBJECT

public:
    AudiobookView(qint64 bookID, const QString &folder, const LibraryBook &book,
        AudiobookPlayback::Services services, QWidget *parent = nullptr);
    ~AudiobookView() override;

    AudiobookPlayback *playback() const { return m_playback; }

    // Opens the chapters sheet (the "Chapitres" button).
    void showChapters();
    AudiobookChaptersSheet *chaptersSheet() const { return m_chapters; }

    // The parts the tests and the screenshots reach.
    QPushButton *closeButton() const { return m_close; }
    QPushButton *carButton() const { return m_car; }
    QPushButton *chaptersButton() const { return m_chaptersButton; }
    AudiobookTransport *transport() const { return m_transport; }
    AudiobookPositionBar *positionBar() const { return m_position; }
    AudiobookSpeedMenu *speedMenu() const { return m_speed; }
    AudiobookSleepMenu *sleepMenu() const { return m_sleep; }
    QLabel *chapterLabel() const { return m_chapterTitle; }
    QLabel *chapterCaption() const { return m_chapterCaption; }
    // Why the last press on play brought no sound (no audio output…); hidden otherwise.
    QLabel *failureLabel() const { return m_failure; }
    // 0 while the folder is read, 1 for a book without audio, 2 for the player.
    int page() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makePlayer();
    QWidget *makeMessage(const QString &title, const QString &detail, bool withIcon);
    void audiobookRead();
    void refreshChapter();
    void refreshFailure();
    void presentDriving(bool showing);

    AudiobookPlayback *m_playback;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_car = nullptr;
    QPushButton *m_chaptersButton = nullptr;
    AudiobookCover *m_cover = nullptr;
    QLabel *m_chapterTitle = nullptr;
    QLabel *m_chapterCaption = nullptr;
    QLabel *m_failure = nullptr;
    SpokenAnnouncement *m_failureAnnouncement = nullptr;
    AudiobookPositionBar *m_position = nullptr;
    AudiobookTransport *m_transport = nullptr;
    AudiobookSpeedMenu *m_speed = nullptr;
    AudiobookSleepMenu *m_sleep = nullptr;
    QPointer<AudiobookChaptersSheet> m_chapters;
    bool m_onScreen = false;
};
