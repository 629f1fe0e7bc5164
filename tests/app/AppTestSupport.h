#pragma once

#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WorkerDrain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// What the main-window tests and screenshots share: the application started
// as the user starts it, the calibre-server fixture's description, the
// dialogs the window opens and its controls.
namespace AppTestSupport {

// Links open nowhere and no update is looked for: a journey never leaves
// the machine.
inline MainWindow::Options quietWindow()
{
    MainWindow::Options options;
    options.opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return true; });
    options.checkForUpdates = false;
    return options;
}

// The main window over app at size (none: the size it takes itself), not
// shown yet.
inline std::unique_ptr<MainWindow> makeMainWindow(LirabelApplication *app,
    MainWindow::Options options = quietWindow(), std::optional<QSize> size = QSize(1280, 800))
{
    auto window = std::make_unique<MainWindow>(app, std::move(options));
    if (size)
        window->resize(*size);
    return window;
}

// Shows window and waits until it is exposed and its start-up has finished;
// false when that takes more than a minute.
inline bool showStarted(MainWindow &window)
{
    QSignalSpy started(&window, &MainWindow::startupFinished);
    window.show();
    return QTest::qWaitForWindowExposed(&window) && (started.count() > 0 || started.wait(60000));
}

// The main window over app, made as makeMainWindow() makes it, shown, its
// start-up finished; none when the start-up does not finish.
inline std::unique_ptr<MainWindow> openMainWindow(LirabelApplication *app,
    MainWindow::Options options = quietWindow(), std::optional<QSize> size = QSize(1280, 800))
{
    auto window = makeMainWindow(app, std::move(options), size);
    return showStarted(*window) ? std::move(window) : nullptr;
}

// Takes a step of a journey that checks as it goes (QVERIFY, QCOMPARE): the
// slot stops at the step that failed.
#define JOURNEY_STEP(step)                                                                                   \
    do {                                                                                                     \
        step;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

// How a journey starts the application.
struct StartOptions {
    // The user defaults file, inside the throw-away home unless the path is
    // absolute; empty, the one where the desktop keeps it
    // (AppSettings::standardDefaults()).
    QString defaultsFile = QStringLiteral("defaults.ini");
    // Whether the welcome was done on an earlier start.
    bool welcomeDone = true;
    // What the user chose on an earlier start, set before the window opens.
    std::function<void(AppSettings *)> settings;
    ConnectionStore::TransportFactory transport = LirabelApplication::defaultTransportFactory();
    // The clock the reading time is counted on.
    ReadingCalendar::Clock clock = ReadingCalendar::systemClock();
    // The computer's name on the servers and its clocks; without a name,
    // the one its settings keep, as the application names itself.
    ThisComputer computer = {};
    MainWindow::Options window = quietWindow();
    // None: the size the window takes itself on the screen.
    std::optional<QSize> windowSize = QSize(1280, 800);
};

// The application of a journey, as the user starts it: a throw-away home
// (HOME and the standard folders), LirabelApplication over user defaults in
// it, and its MainWindow at 1280×800, shown, its startup finished. A test
// class derives from it after QObject; each slot enters its own home in
// init() and leaves it in cleanup(), so every slot runs alone:
//     void init() { enterHome(); }
//     void cleanup() { QVERIFY(leaveHome()); }
//     void aJourney() { QVERIFY(startApp()); … }
class AppFixture
{
protected:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LirabelApplication> app;
    std::unique_ptr<MainWindow> window;

    void enterHome()
    {
        env = std::make_unique<TestEnvironment>();
        m_home = qgetenv("HOME");
        qputenv("HOME", env->root().toUtf8());
    }

    // The application alone, before its window opens (openWindow()).
    void startApplication(StartOptions &options)
    {
        app = std::make_unique<LirabelApplication>(options.defaultsFile.isEmpty()
                ? AppSettings::standardDefaults()
                : std::make_unique<QSettings>(env->path(options.defaultsFile), QSettings::IniFormat),
            std::move(options.transport), std::move(options.clock), std::move(options.computer));
        if (options.welcomeDone)
            app->settings()->setHasCompletedWelcome(true);
        if (options.settings)
            options.settings(app->settings());
    }

    // Starts the application and waits for its window's startup to finish;
    // false when it does not within a minute.
    [[nodiscard]] bool startApp(StartOptions options = {})
    {
        startApplication(options);
        return openWindow(options);
    }

    // The started application's window, shown; false when its startup does
    // not finish within a minute.
    [[nodiscard]] bool openWindow(StartOptions &options)
    {
        makeWindow(options);
        return showWindow();
    }

    // The started application's window, not shown yet (showWindow()).
    void makeWindow(StartOptions &options)
    {
        window = makeMainWindow(app.get(), std::move(options.window), options.windowSize);
    }

    [[nodiscard]] bool showWindow() { return showStarted(*window); }

    // What the window's alert about the stores' files says; empty while none shows.
    QString noticesText() const
    {
        QMessageBox *box = window->noticesBox();
        return box && box->isVisible() ? box->informativeText() : QString();
    }

    // Quits the application, an open menu closed first; the home stays, for
    // a start that reads it again.
    void quitApp()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
        app.reset();
    }

    // Quits the application, lets its workers finish and removes the home;
    // false when a worker is still running.
    [[nodiscard]] bool leaveHome()
    {
        quitApp();
        const bool drained = drainWorkers();
        qputenv("HOME", m_home);
        env.reset();
        return drained;
    }

private:
    QByteArray m_home;
};

// The servers.json the CalibreServers fixture writes (LIRABEL_CALIBRE_SERVERS), or none.
inline std::optional<QJsonObject> fixtureServers(
    const QString &path = qEnvironmentVariable("LIRABEL_CALIBRE_SERVERS"))
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

// The visible top-level dialog of type Dialog, the newest first.
template <typename Dialog> Dialog *visibleDialog()
{
    const auto windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto *dialog = qobject_cast<Dialog *>(*it); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Brings window forward with the keyboard, as a window manager does for a
// window that opens (the offscreen platform leaves the keyboard where it
// was); false when it does not get it.
inline bool activate(QWidget *window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The first visible widget of type T under root.
template <typename T> T *visibleChild(QObject *root)
{
    for (T *found : root->findChildren<T *>()) {
        if (found->isVisible())
            return found;
    }
    return nullptr;
}

// The visible control under root whose text or accessible name is name.
template <typename Control = QAbstractButton> Control *control(QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    const auto found = root->findChildren<Control *>();
    for (Control *candidate : found) {
        if (!candidate->isVisible())
            continue;
        if (candidate->accessibleName() == name)
            return candidate;
        if constexpr (std::is_base_of_v<QAbstractButton, Control>) {
            if (candidate->text() == name)
                return candidate;
        }
    }
    return nullptr;
}

// Triggers the entry named text in the menu of a menu button, as its
// accessibility action or a keyboard choice does; false when it is not
// there, hidden or disabled.
inline bool chooseInMenuOf(QToolButton *button, const QString &text)
{
    if (!button || !button->menu())
        return false;
    const auto actions = button->menu()->actions();
    for (QAction *action : actions) {
        if (action->text() == text && action->isVisible() && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

} // namespace AppTestSupport
