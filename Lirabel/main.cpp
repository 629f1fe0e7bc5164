#include "LirabelLocalization/L10n.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lirabel"));
    QApplication::setApplicationVersion(QStringLiteral(LIRABEL_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lirabel"));
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
