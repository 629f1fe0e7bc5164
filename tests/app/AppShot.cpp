// The main window at 1280×800 for a look under Xvfb:
// app_shot <library|welcome|settings|icon> shot.png
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString state = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    LirabelApplication app(AppSettings::standardDefaults());
    app.settings()->setHasCompletedWelcome(state != QLatin1String("welcome"));
    MainWindow::Options options;
    options.checkForUpdates = false;
    MainWindow window(&app, options);
    if (state == QLatin1String("icon"))
        return window.windowIcon().pixmap(128, 128).save(out) ? 0 : 1;
    window.resize(1280, 800);
    window.move(0, 0);
    window.show();
    if (state == QLatin1String("settings"))
        QTimer::singleShot(500, &window, &MainWindow::showSettings);
    QTimer::singleShot(2500, &window, [&] {
        const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(out);
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
