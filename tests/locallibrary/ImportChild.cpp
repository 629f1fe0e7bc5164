// Not a test: imports one file into an on-device library as the application
// does and says what came of it, for the suite that runs the import in a
// process of its own (one whose disk fails):
//   import_child LIBRARY FILE
// Prints "imported" or "failed: <the reason shown to the user>"; status 2
// when the import never finished.
#include "LirabelUI/library/LocalLibraryStore.h"
#include "tests/locallibrary/TestLibraryFiles.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: import_child LIBRARY FILE\n", stderr);
        return 2;
    }
    const QString library = QString::fromLocal8Bit(argv[1]);
    LocalLibraryStore store(library, nullptr, QDir(library).filePath(QStringLiteral("Positions")));
    const QFuture<LocalBook> future = store.importFile(QString::fromLocal8Bit(argv[2]));
    if (!TestLibraryFiles::finish(future))
        return 2;
    const QString failed = TestLibraryFiles::failure(future);
    std::puts(failed.isEmpty() ? "imported" : qPrintable(QStringLiteral("failed: ") + failed));
    return 0;
}
