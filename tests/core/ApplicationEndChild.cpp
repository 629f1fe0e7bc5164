// Not a test: an application object that ends while a reading place waits
// to be written behind a slow write (a disk that takes a second), for the
// core suite, which runs it in a folder of its own:
//   application_end_child FOLDER
// Prints "written" when the place was on disk once the application object
// was gone, "not written" otherwise (status 1).
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: application_end_child FOLDER\n", stderr);
        return 2;
    }
    QString place;
    {
        QCoreApplication application(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[1]);
        FileWriteQueue::shared().submit(QDir(folder).filePath(QStringLiteral("slow")),
            [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
        ReadingLocationStore store({}, std::nullopt, folder);
        if (!store.save(ReadingLocation { QStringLiteral("7"), 0.5, QDateTime::currentDateTimeUtc() }, -1,
                QStringLiteral("PDF")))
            return 2;
        place = store.filePath(-1, QStringLiteral("PDF"));
    }
    const bool written = QFileInfo::exists(place);
    std::puts(written ? "written" : "not written");
    // Said before the statics go: what is still waiting may end the process then.
    std::fflush(stdout);
    return written ? 0 : 1;
}
