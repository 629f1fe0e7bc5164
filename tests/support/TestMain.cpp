#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstdio>
#include <vector>

namespace LirabelTest {
namespace {
struct Entry {
    const char *name;
    QString fileStem;
    Factory factory;

    // A class is selected by its own name or by its file's ("tst_JourneyCarMode").
    bool isSelectedBy(const QStringList &selected) const
    {
        return selected.isEmpty() || selected.contains(QLatin1String(name)) || selected.contains(fileStem);
    }
};
std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

// The test functions a class skipped, read from the TAP log of its run.
QStringList skippedIn(const QString &tapLog)
{
    QFile file(tapLog);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("(no log of the run: %1)").arg(tapLog) };
    static const QRegularExpression skip(
        QStringLiteral("^ok \\d+ - (.*) # SKIP"), QRegularExpression::MultilineOption);
    QStringList skipped;
    for (auto it = skip.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        skipped << it.next().captured(1);
    return skipped;
}
// QtTest 6.4 leaves a class's crash handler in place after its run, and the
// next class's handler takes it for the one to fall back on: a crash in any
// class but the first then re-enters the handler for ever, and CTest reports
// a time-out instead of the crash. Each class starts from the actions the
// process began with, so a crash ends the run at once.
class CrashActions
{
public:
    CrashActions()
    {
        for (std::size_t i = 0; i < crashSignals.size(); ++i)
            sigaction(crashSignals[i], nullptr, &m_actions[i]);
    }
    void restore() const
    {
        for (std::size_t i = 0; i < crashSignals.size(); ++i)
            sigaction(crashSignals[i], &m_actions[i], nullptr);
    }

private:
    static constexpr std::array<int, 5> crashSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
    std::array<struct sigaction, crashSignals.size()> m_actions {};
};
} // namespace

int registerTest(const char *name, const char *file, Factory factory)
{
    registry().push_back({ name, QFileInfo(QString::fromUtf8(file)).completeBaseName(), std::move(factory) });
    return static_cast<int>(registry().size());
}
} // namespace LirabelTest

// Runs every registered class, or only those named on the command line, by
// class or by source file ("tst_core AppSettingsTests -- -v2", "tst_app
// tst_JourneyCarMode": names first, QtTest options after "--").
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Lirabel"));
    app.setApplicationName(QStringLiteral("LirabelTests"));

    QStringList selected;
    QStringList qtTestArgs { QString::fromLocal8Bit(argv[0]) };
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

    // Under the test command everything a test needs is installed, so a skip
    // means a broken setup and fails the run; run by hand, a skip stays a skip.
    const bool failOnSkip = qEnvironmentVariable("LIRABEL_FAIL_ON_SKIP") == QLatin1String("1");
    QTemporaryDir logs;
    if (failOnSkip && !qtTestArgs.contains(QLatin1String("-o")))
        qtTestArgs << QStringLiteral("-o") << QStringLiteral("-,txt");

    const LirabelTest::CrashActions crashActions;
    int failedClasses = 0;
    int ranClasses = 0;
    for (const auto &entry : LirabelTest::registry()) {
        if (!entry.isSelectedBy(selected))
            continue;
        auto test = entry.factory();
        ++ranClasses;
        QStringList args = qtTestArgs;
        const QString tapLog = logs.filePath(QLatin1String(entry.name) + QLatin1String(".tap"));
        if (failOnSkip)
            args << QStringLiteral("-o") << tapLog + QLatin1String(",tap");
        // Each function's time, for finding where a suite spends it.
        if (const QString times = qEnvironmentVariable("LIRABEL_TEST_TIMES_DIR"); !times.isEmpty())
            args << QStringLiteral("-o")
                 << QDir(times).filePath(QLatin1String(entry.name) + QLatin1String(".xml,junitxml"));
        crashActions.restore();
        bool failed = QTest::qExec(test.get(), args) != 0;
        if (failOnSkip) {
            const QStringList skipped = LirabelTest::skippedIn(tapLog);
            if (!skipped.isEmpty()) {
                std::printf(
                    "FAIL!  : %s skipped %s: a skip fails under the test command (LIRABEL_FAIL_ON_SKIP=1)\n",
                    entry.name, qPrintable(skipped.join(QLatin1String(", "))));
                failed = true;
            }
        }
        if (failed)
            ++failedClasses;
    }
    std::printf("%d passed, %d failed\n", ranClasses - failedClasses, failedClasses);
    return failedClasses == 0 && ranClasses > 0 ? 0 : 1;
}
