#pragma once

#include "LirabelUI/settings/WelcomeSteps.h"

#include <QDialog>
#include <QMap>

#include <functional>
#include <optional>

class AppSettings;
class ConnectionStore;
class QLabel;
class QPushButton;
class QStackedWidget;
class SpokenAnnouncement;
class UnifiedLibrary;
class WelcomeCalibrePage;
class WelcomeLibraryPage;
class WelcomeReadyPage;

// The first-run welcome: five or six steps that set the languages, the
// book sources, the Calibre server, the language model, and say what is
// ready. Only "Passer" (Escape too, on the steps that show it) and
// "Commencer" close it; the window's close button does nothing.
class WelcomeView : public QDialog
{
    Q_OBJECT

public:
    // onFinish runs after the welcome is marked completed.
    WelcomeView(AppSettings *settings, ConnectionStore *connection, UnifiedLibrary *library,
        std::function<void()> onFinish, QWidget *parent = nullptr);

    const WelcomeSteps &steps() const { return m_steps; }
    void goBack();
    void goForward();
    // Marks the welcome completed, closes it and calls onFinish.
    void finish();
    void setWantsCalibre(bool wants);

    QPushButton *backButton() const { return m_back; }
    QPushButton *forwardButton() const { return m_forward; }
    QPushButton *skipButton() const { return m_skip; }
    QLabel *counter() const { return m_counter; }
    WelcomeCalibrePage *calibrePage() const { return m_calibre; }
    WelcomeLibraryPage *libraryPage() const { return m_library; }

    // Escape: "Passer" on every step that shows it.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showStep();
    // Says the step shown (its title, its place and what it asks), and the
    // forward button's new name when the keys are on it; the same text,
    // without the button, is the dialog's description, read as it opens.
    void tellStep(bool forwardRenamed);

    AppSettings *m_settings;
    std::function<void()> m_onFinish;
    WelcomeSteps m_steps;
    bool m_finished = false;
    QLabel *m_title;
    QPushButton *m_skip;
    QStackedWidget *m_pages;
    QMap<WelcomeSteps::Step, QWidget *> m_pageOf;
    WelcomeLibraryPage *m_library;
    WelcomeCalibrePage *m_calibre;
    WelcomeReadyPage *m_ready;
    QPushButton *m_back;
    QLabel *m_counter;
    QPushButton *m_forward;
    SpokenAnnouncement *m_announcement;
    std::optional<WelcomeSteps::Step> m_toldStep;
    QMetaObject::Connection m_whenReadyComplete;
};
