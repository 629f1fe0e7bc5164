#include "Lirabel/StartupWarmup.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QThreadPool>

#include <atomic>

void StartupWarmup::start()
{
    static std::atomic_bool started { false };
    if (started.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        // Fonts first: the first line of text comes before the first icon.
        QFontDatabase::families();
        QImageReader::supportedImageFormats();
    });
}
