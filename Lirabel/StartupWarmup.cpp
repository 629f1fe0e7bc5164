#include "Lirabel/StartupWarmup.h"

#include "LirabelLocalization/L10n.h"

#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QThreadPool>

#include <atomic>

// Outside any namespace, as Qt's resource registration requires.
static void initApplicationResource()
{
    Q_INIT_RESOURCE(lirabelapp);
}

void StartupWarmup::start()
{
    static std::atomic_bool started { false };
    if (started.exchange(true))
        return;
    initApplicationResource();
    QThreadPool::globalInstance()->start([] {
        // In the order the window needs them: its first text, the library's
        // count line (the plural rules), the style's icons, the window icon.
        QFontDatabase::families();
        L10n::stringCount(QStringLiteral("%lld livres sur l'appareil"), 0);
        QImageReader::supportedImageFormats();
        // Loads the SVG icon engine; the icon itself is made by the window.
        QIcon(QStringLiteral(":/lirabel/icons/lirabel.svg"));
    });
}
