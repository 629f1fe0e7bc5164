#include "Lirabel/IntentCommand.h"
#include "LirabelLocalization/L10n.h"

#include <QApplication>
#include <QMainWindow>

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
    IntentCommand::offerVoiceIntents(&app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lirabel"));
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
