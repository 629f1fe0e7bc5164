#pragma once

#include "Lirabel/ServerReachability.h"

#include "CalibreKit/CalibreServer.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class AppPrompts;
class BookPresenter;
class LibraryView;
class LirabelApplication;
class QAction;
class QMessageBox;
class ReadingStatsView;
class ReviewPrompter;
class SettingsSheet;
class UpdateChecker;
class UrlOpener;
class VocabularyView;
class WelcomeView;
class WindowSheets;

// The application's one window: the library screen, the "Réglages",
// statistics and vocabulary sheets, the welcome, the Help menu's feedback
// entries, and the start-up tasks run the first time it is shown.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<UrlOpener> opener; // none: the desktop's
        bool checkForUpdates = true;
        // How long the first quiet retry waits for a server out of reach.
        std::chrono::milliseconds firstRetryWait = ServerReachability::firstRetryWait;
    };

    MainWindow(LirabelApplication *app, Options options, QWidget *parent = nullptr);
    ~MainWindow() override;

    LibraryView *libraryView() const { return m_library; }
    QAction *settingsAction() const { return m_settingsAction; }
    // The sheets while they are open.
    SettingsSheet *settingsSheet() const;
    WelcomeView *welcomeSheet() const;
    ReadingStatsView *statsSheet() const;
    VocabularyView *vocabularySheet() const;
    QMessageBox *aboutBox() const;
    // The alert listing what the stores had to say about their files.
    QMessageBox *noticesBox() const;

    void showSettings();
    void showWelcome();
    void showStats();
    void showVocabulary();
    // Help menu's "À propos de Lirabel": name, version and commit.
    void showAbout();
    // Files opened from the desktop go through the importer, one at a time.
    void openFiles(const QStringList &paths);
    // Files a second start hands over: imported, and the window brought
    // forward with what is open on it (a book's sheet, its reader), never
    // the library over them.
    void openFromDesktop(const QStringList &paths);

signals:
    // The start-up connection attempt (if any) has ended and been applied.
    void startupFinished();

protected:
    void showEvent(QShowEvent *event) override;
    // Closes the sheets over the window first, from the top, so that they
    // write their positions; the application then quits.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void runStartupTasks();
    void finishStartup();
    void followConnection();
    void installConnection();
    void showStoreNotices();

    LirabelApplication *m_app;
    Options m_options;
    std::unique_ptr<BookPresenter> m_presenter;
    ServerReachability *m_reachability = nullptr;
    LibraryView *m_library;
    QAction *m_settingsAction;
    UpdateChecker *m_updates = nullptr;
    ReviewPrompter *m_review;
    AppPrompts *m_prompts;
    QPointer<SettingsSheet> m_settingsSheet;
    QPointer<WelcomeView> m_welcome;
    QPointer<ReadingStatsView> m_stats;
    QPointer<VocabularyView> m_vocabulary;
    QPointer<QMessageBox> m_about;
    WindowSheets *m_sheets = nullptr;
    QPointer<QMessageBox> m_notices;
    QStringList m_shownNotices; // those of the open notices box
    bool m_started = false;
    bool m_startupFinished = false;
    std::optional<CalibreKit::CalibreServer> m_server;
};
