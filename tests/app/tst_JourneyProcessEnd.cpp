#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/lifecycle/FakeGnomeSession.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// How the process is asked to end right after the page was turned.
enum class Ending { signal, logout, logoutQueryThenKilled, killedOnceWritten };

// The page the reader's place file holds, as another program reads it.
QString pageOnDisk()
{
    QFile file(QDir(StoragePaths::applicationSupportFolder(QStringLiteral("Positions")))
                   .filePath(QStringLiteral("-1-PDF.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<ReadingLocation> place = ReadingLocation::fromJsonBytes(file.readAll());
    return place ? place->locator : QString();
}

// Whether the running process pid ignores signal, as the kernel says
// (the "SigIgn" mask of /proc/<pid>/status).
bool ignoresSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

// The user reads, turns two pages, and at once the process is asked to end
// from outside: the system's stop (SIGTERM), Ctrl+C in the terminal that
// started it (SIGINT), that terminal closed (SIGHUP), the desktop's logout
// (GNOME's session manager asks, then ends the session), or a logout whose
// session kills the process once its question was answered. Lirabel ends
// through its own quit, the page reached is kept, and the book opens there
// at the next start.
class JourneyProcessEndTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<FakeGnomeSession> session;

private slots:
    void init()
    {
        enterHome();
        session = std::make_unique<FakeGnomeSession>();
    }
    void cleanup()
    {
        session.reset();
        QVERIFY(leaveHome());
    }

    void thePageReachedIsKept_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("slowDisk");
        QTest::newRow("SIGTERM") << Ending::signal << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << Ending::signal << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << Ending::signal << int(SIGHUP) << false;
        QTest::newRow("logout") << Ending::logout << 0 << false;
        QTest::newRow("logout, then killed once answered")
            << Ending::logoutQueryThenKilled << int(SIGKILL) << false;
        // A turn reaches the disk within 250 ms (bench_turn_to_disk); from
        // then on nothing, not even SIGKILL, takes it back.
        QTest::newRow("killed outright once the turn is written")
            << Ending::killedOnceWritten << int(SIGKILL) << false;
        // The turns wait behind a write that takes seconds: the quit, and the
        // answer to the logout, wait for them.
        QTest::newRow("SIGTERM, the disk slow") << Ending::signal << int(SIGTERM) << true;
        QTest::newRow("logout, then killed once answered, the disk slow")
            << Ending::logoutQueryThenKilled << int(SIGKILL) << true;
    }
    void thePageReachedIsKept()
    {
        QFETCH(Ending, ending);
        QFETCH(int, signal);
        QFETCH(bool, slowDisk);
        QVERIFY(session->isServing());
        const QString book = env->path(QStringLiteral("Carnet.pdf"));
        TestPdfs::writeTextPdf(book,
            { QStringLiteral("Première page."), QStringLiteral("Deuxième page."),
                QStringLiteral("Troisième page."), QStringLiteral("Quatrième page.") },
            QStringLiteral("Carnet"));

        QProcess lirabel;
        lirabel.setProgram(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("process_end_child")));
        QStringList arguments { book, env->path(QStringLiteral("defaults.ini")) };
        if (slowDisk)
            arguments << QStringLiteral("slow-disk");
        lirabel.setArguments(arguments);
        lirabel.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        lirabel.setProcessChannelMode(QProcess::SeparateChannels);
        lirabel.start();
        QVERIFY2(lirabel.waitForStarted(), qPrintable(lirabel.errorString()));
        QByteArray said;
        const QRegularExpression turned(QStringLiteral("turned (\\d+)"));
        QRegularExpressionMatch match;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += lirabel.readAllStandardOutput(), match = turned.match(QString::fromUtf8(said)))
                    .hasMatch()
                || lirabel.state() == QProcess::NotRunning,
            qPrintable(QString::fromUtf8(said)), 120000);
        QVERIFY2(match.hasMatch(), lirabel.readAllStandardError().constData());
        const int page = match.captured(1).toInt();
        QCOMPARE(page, 2);

        switch (ending) {
        case Ending::signal:
            QCOMPARE(::kill(pid_t(lirabel.processId()), signal), 0);
            break;
        case Ending::logout:
            QTRY_COMPARE(session->registered(), QStringList { QStringLiteral("lirabel") });
            QVERIFY(session->queryEndSession());
            QTRY_COMPARE(session->answers(), QList<bool> { true });
            QVERIFY(session->endSession());
            break;
        case Ending::logoutQueryThenKilled:
            QTRY_COMPARE(session->registered(), QStringList { QStringLiteral("lirabel") });
            QVERIFY(session->queryEndSession());
            QTRY_COMPARE(session->answers(), QList<bool> { true });
            QCOMPARE(::kill(pid_t(lirabel.processId()), signal), 0);
            break;
        case Ending::killedOnceWritten:
            QTRY_COMPARE(pageOnDisk(), QString::number(page));
            QCOMPARE(::kill(pid_t(lirabel.processId()), signal), 0);
            break;
        }
        // Events go on meanwhile: the session manager answers the client.
        QTRY_VERIFY_WITH_TIMEOUT(lirabel.state() == QProcess::NotRunning, 60000);
        const QByteArray errors = lirabel.readAllStandardError();
        if (signal == SIGKILL) {
            QCOMPARE(lirabel.exitStatus(), QProcess::CrashExit);
        } else {
            QVERIFY2(
                lirabel.exitStatus() == QProcess::NormalExit && lirabel.exitCode() == 0, errors.constData());
        }
        if (ending == Ending::logout)
            QTRY_COMPARE(session->answers(), (QList<bool> { true, true }));

        // The next start opens the book where the user was.
        QVERIFY(startApp());
        ReaderView *reader = AppTestSupport::openOnlyBook(*window);
        QVERIFY(reader);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), page);
    }

    // "nohup lirabel &": the terminal that started it closes (SIGHUP), and
    // Lirabel goes on, as nohup asked; the system's stop still ends it
    // through its own quit.
    void aTerminalClosedUnderNohupLeavesItRunning()
    {
        const QString book = env->path(QStringLiteral("Carnet.pdf"));
        TestPdfs::writeTextPdf(book,
            { QStringLiteral("Première page."), QStringLiteral("Deuxième page."),
                QStringLiteral("Troisième page.") },
            QStringLiteral("Carnet"));
        QProcess lirabel;
        lirabel.setProgram(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("process_end_child")));
        lirabel.setArguments({ book, env->path(QStringLiteral("defaults.ini")) });
        lirabel.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        lirabel.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        lirabel.start();
        QVERIFY2(lirabel.waitForStarted(), qPrintable(lirabel.errorString()));
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += lirabel.readAllStandardOutput()).contains("turned 2")
                || lirabel.state() == QProcess::NotRunning,
            qPrintable(QString::fromUtf8(said)), 120000);
        QVERIFY2(said.contains("turned 2"), lirabel.readAllStandardError().constData());

        // Up and reading: the kernel drops a SIGHUP it ignores.
        QVERIFY2(ignoresSignal(lirabel.processId(), SIGHUP), "SIGHUP is caught, not ignored");
        QCOMPARE(::kill(pid_t(lirabel.processId()), SIGHUP), 0);
        QCOMPARE(::kill(pid_t(lirabel.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(lirabel.state() == QProcess::NotRunning, 60000);
        QVERIFY2(lirabel.exitStatus() == QProcess::NormalExit && lirabel.exitCode() == 0,
            lirabel.readAllStandardError().constData());
        QCOMPARE(pageOnDisk(), QStringLiteral("2"));
    }
};

LIRABEL_TEST(JourneyProcessEndTests);
#include "tst_JourneyProcessEnd.moc"
