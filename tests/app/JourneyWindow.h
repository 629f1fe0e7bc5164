#pragma once

#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/desktop/UrlOpener.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// What the journeys that start their own window share.
namespace AppTestSupport {

// The main window over app at 1280×800, shown, once its start-up has
// finished; links open nowhere and no update is looked for. None when the
// start-up did not finish.
inline std::unique_ptr<MainWindow> openMainWindow(LirabelApplication *app, int timeout = 30000)
{
    MainWindow::Options options;
    options.opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return true; });
    options.checkForUpdates = false;
    auto window = std::make_unique<MainWindow>(app, options);
    window->resize(1280, 800);
    QSignalSpy started(window.get(), &MainWindow::startupFinished);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) || (started.count() == 0 && !started.wait(timeout)))
        return nullptr;
    return window;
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
