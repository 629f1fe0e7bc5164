#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class DrivingLanguageMenu;
class DrivingMode;
class DrivingNowPlaying;
class DrivingTile;
class NarrationTranslationDriver;
class OnDeviceTranslator;
class QLabel;
class QPushButton;
class QWidget;

// The dark car screen: what plays, three large transport tiles, the exit,
// the listening language and what comes next. It holds no state: it reads
// driving mode and calls it. While shown it carries the translation driver
// that answers driving mode's translation requests on the device.
class DrivingModeView : public QDialog
{
    Q_OBJECT
public:
    // A screen over mode; onExit runs when the user leaves, by "Quitter",
    // Escape or the window's close.
    // Translations are answered with translator while the screen is shown;
    // otherwise (or without a translator) requests time out.
    DrivingModeView(DrivingMode *mode, std::shared_ptr<OnDeviceTranslator> translator,
        std::function<void()> onExit, QWidget *parent = nullptr);
    ~DrivingModeView() override;

    // Reads the mode again (called on each of its changes).
    void refresh();

    DrivingNowPlaying *nowPlaying() const { return m_nowPlaying; }
    DrivingTile *previousTile() const { return m_previous; }
    DrivingTile *playTile() const { return m_play; }
    DrivingTile *nextTile() const { return m_next; }
    QPushButton *exitButton() const { return m_exit; }
    DrivingLanguageMenu *languageMenu() const { return m_language; }
    // "Ensuite" and the next title, or "Dernier de la file".
    QString upcomingText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Escape and the window's close leave as "Quitter" does: car mode stops.
    void reject() override;

private:
    QWidget *makeBottomBar();
    void leave();

    DrivingMode *m_mode;
    std::function<void()> m_onExit;
    std::shared_ptr<OnDeviceTranslator> m_translator;
    // Exists only while the screen is shown: translations are answered then only.
    std::unique_ptr<NarrationTranslationDriver> m_driver;
    DrivingNowPlaying *m_nowPlaying;
    DrivingTile *m_previous;
    DrivingTile *m_play;
    DrivingTile *m_next;
    QPushButton *m_exit = nullptr;
    DrivingLanguageMenu *m_language = nullptr;
    QLabel *m_upcomingCaption = nullptr;
    QLabel *m_upcomingTitle = nullptr;
};
