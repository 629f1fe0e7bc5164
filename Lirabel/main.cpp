#include "Lirabel/IntentCommand.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/SingleInstance.h"
#include "LirabelUI/core/AppSettings.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char **argv)
{
    // A voice command is answered by the running instance; no window is made.
    if (const auto code = IntentCommand::run(argc, argv))
        return *code;

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lirabel"));
    QApplication::setApplicationVersion(QStringLiteral(LIRABEL_VERSION));
    // Files opened from the desktop (Qt's own options are gone from argv by now).
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(QLatin1Char('-')))
            files.append(QFileInfo(argument).absoluteFilePath());
    }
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
    SingleInstance instance([&window](const QStringList &paths) {
        window.openFiles(paths);
        window.raise();
        window.activateWindow();
    });
    instance.registerOn();
    window.show();
    if (!files.isEmpty())
        window.openFiles(files);
    return app.exec();
}
