#include "Lirabel/InstanceClaim.h"
#include "Lirabel/IntentCommand.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/ProcessEnd.h"
#include "Lirabel/SingleInstance.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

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
    // Before anything is built: another Lirabel imports the files into its
    // window, and a start while this one is being built waits for it.
    InstanceClaim claim(files, StoragePaths::applicationSupportRoot());
    if (claim.outcome() == InstanceClaim::Outcome::handedOver)
        return 0;
    if (claim.outcome() == InstanceClaim::Outcome::refused) {
        QTextStream(stderr) << claim.refusal() << '\n';
        // The refusal names folders and hosts: plain text, never markup.
        QMessageBox refusal(QMessageBox::Critical, QStringLiteral("Lirabel"), claim.refusal());
        refusal.setTextFormat(Qt::PlainText);
        refusal.exec();
        return 1;
    }

    IntentCommand::offerVoiceIntents(&app);
    // One settings object and one set of stores for the process.
    LirabelApplication lirabel(AppSettings::standardDefaults());
    MainWindow window(&lirabel, {});
    end.follow(&window);
    claim.instance().setReceiver([&window](const QStringList &paths) { window.openFromDesktop(paths); });
    window.show();
    if (!files.isEmpty())
        window.openFiles(files);
    return app.exec();
}
