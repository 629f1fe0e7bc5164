#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>
#include <vector>

namespace LirabelTest {
namespace {
struct Entry {
    const char *name;
    Factory factory;
};
std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

int registerTest(const char *name, Factory factory)
{
    registry().push_back({name, std::move(factory)});
    return static_cast<int>(registry().size());
}
} // namespace LirabelTest

// Runs every registered class, or only those named on the command line
// ("tst_core AppSettingsTests -- -v2": names first, QtTest options after "--").
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Lirabel"));
    app.setApplicationName(QStringLiteral("LirabelTests"));

    QStringList selected;
    QStringList qtTestArgs{QString::fromLocal8Bit(argv[0])};
    bool afterSeparator = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--"))
            afterSeparator = true;
        else if (afterSeparator || arg.startsWith(QLatin1Char('-')))
            qtTestArgs << arg, afterSeparator = true;
        else
            selected << arg;
    }

    int failedClasses = 0;
    int ranClasses = 0;
    for (const auto &entry : LirabelTest::registry()) {
        if (!selected.isEmpty() && !selected.contains(QLatin1String(entry.name)))
            continue;
        auto test = entry.factory();
        ++ranClasses;
        if (QTest::qExec(test.get(), qtTestArgs) != 0)
            ++failedClasses;
    }
    std::printf("%d passed, %d failed\n", ranClasses - failedClasses, failedClasses);
    return failedClasses == 0 && ranClasses > 0 ? 0 : 1;
}
