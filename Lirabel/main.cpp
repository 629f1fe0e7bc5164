#include "Lirabel/IntentCommand.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/ProcessEnd.h"
#include "Lirabel/SingleInstance.h"
#include "LirabelUI/core/AppSettings.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // A voice command is answered by the running instance; no window is made.
    if (const auto code = IntentCommand::run(argc, argv))
        return *code;

    // A signal while the application object is made quits cleanly too.
    ProcessEnd::catchSignalsFromNow();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lirabel"));
    QApplication::setApplicationVersion(QStringLiteral(LIRABEL_VERSION));
    // Last to go, after the stores have written what they keep.
    ProcessEnd end;
    // Files and folders opened from the desktop (Qt's own options are gone by now).
    const QStringList files = SingleInstance::openedPaths(QApplication::arguments());
    // Another Lirabel runs: it imports the files into its window.
    if (auto handed = SingleInstance::handOver(files)) {
        handed->waitForFinished();
        if (!handed->isError())
            return 0;
    }

    IntentCommand::offerVoiceIntents(&app);
    // One settings object and one set of stores for the process.
    LirabelApplication lirabel(AppSettings::standardDefaults());
    MainWindow window(&lirabel, {});
    end.follow(&window);
    SingleInstance instance([&window](const QStringList &paths) { window.openFromDesktop(paths); });
    instance.registerOn();
    window.show();
    if (!files.isEmpty())
        window.openFiles(files);
    return app.exec();
}
