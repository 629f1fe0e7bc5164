#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ServerTimeLine.h"
#include "tests/support/LocalTimeZone.h"
#include "tests/support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <future>

using namespace std::chrono_literals;

namespace {
const QString server = QStringLiteral("http://127.0.0.1:8080");
// The server's clock when the test begins.
const QDateTime serverStart(QDate(2026, 3, 2), QTime(9, 0, 0), Qt::UTC);

// This computer's clocks, moved by the test: a steady clock and a wall clock
// off the server's by skew.
struct Clocks {
    ServerTimeLine::SteadyTime steady = ServerTimeLine::SteadyTime(1000h);
    qint64 skewSeconds = 0;
    qint64 elapsedMs = 0;

    ServerTimeLine::Clocks clocks()
    {
        return { [this] { return serverStart.addSecs(skewSeconds).addMSecs(elapsedMs); },
            [this] { return steady + std::chrono::milliseconds(elapsedMs); } };
    }
    void pass(std::chrono::milliseconds time) { elapsedMs += time.count(); }
    ServerTimeLine::SteadyTime now() const { return steady + std::chrono::milliseconds(elapsedMs); }
    // A reply stamped with the server's whole second, taking roundTrip.
    void reply(ServerTimeLine &line, std::chrono::milliseconds roundTrip = 40ms)
    {
        const auto sent = now();
        pass(roundTrip / 2);
        const QDateTime at = serverStart.addMSecs(elapsedMs);
        const QDateTime whole = QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch(), Qt::UTC);
        pass(roundTrip / 2);
        line.observe(server, whole, sent, now());
    }
    QDateTime serverNow() const { return serverStart.addMSecs(elapsedMs); }
};
} // namespace

// Readings are dated on the server's clock: this computer's wall clock may
// be a day off, or be set while Lirabel runs, and the dates do not move.
class ServerTimeLineTests : public QObject
{
    Q_OBJECT

    static qint64 error(const QDateTime &estimate, const QDateTime &truth)
    {
        return std::llabs(estimate.msecsTo(truth));
    }

private slots:
    void readingsAreDatedOnTheServersClock_data()
    {
        QTest::addColumn<qint64>("skewSeconds");
        QTest::newRow("wall clock right") << qint64(0);
        QTest::newRow("wall clock a day ahead") << qint64(86400);
        QTest::newRow("wall clock a day behind") << qint64(-86400);
    }

    void readingsAreDatedOnTheServersClock()
    {
        QFETCH(qint64, skewSeconds);
        QTemporaryDir folder;
        Clocks clocks;
        clocks.skewSeconds = skewSeconds;
        ServerTimeLine line(folder.filePath("clocks.json"), clocks.clocks());
        // Never heard from: the wall clock is all there is.
        QCOMPARE(line.now(server), clocks.clocks().wall());
        clocks.pass(300ms);
        clocks.reply(line);
        clocks.pass(90s);
        QVERIFY2(error(line.now(server), clocks.serverNow()) <= 1000,
            qPrintable(line.now(server).toString(Qt::ISODateWithMs)));
        // The wall clock set while running changes nothing.
        clocks.skewSeconds += 3 * 3600;
        QVERIFY(error(line.now(server), clocks.serverNow()) <= 1000);
        clocks.skewSeconds -= 3 * 3600;

        // The next start, before the server answers: the offset kept.
        clocks.pass(1h);
        ServerTimeLine next(folder.filePath("clocks.json"), clocks.clocks());
        QVERIFY2(error(next.now(server), clocks.serverNow()) <= 1000,
            qPrintable(next.now(server).toString(Qt::ISODateWithMs)));
        QCOMPARE(next.now(QStringLiteral("http://autre:8080")), clocks.clocks().wall());
    }

    // The system's clocks: the one the time line counts on is the one that
    // goes on while the computer sleeps. A time namespace shows a computer
    // that slept a day since it started: its boot clock a day ahead of the
    // monotonic one, which stops asleep.
    void theSystemsClockCountsTimeAsleep()
    {
        const QString probe = QDir(QCoreApplication::applicationDirPath()).filePath("boot_clock_probe");
        QProcess asleep;
        asleep.start(QStringLiteral("unshare"),
            { "--user", "--time", "--boottime", QString::number(24 * 3600), probe });
        QVERIFY2(asleep.waitForFinished(30000) && asleep.exitCode() == 0,
            asleep.readAllStandardError().constData());
        const QList<QByteArray> read = asleep.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(read.size(), 2);
        const qint64 timeLineMs = read.at(0).toLongLong();
        const qint64 monotonicMs = read.at(1).toLongLong();
        // At least the day asleep apart (more if this computer slept too).
        QVERIFY2(timeLineMs - monotonicMs >= 24 * 3600 * 1000 - 1000,
            qPrintable(QStringLiteral("%1 ms against %2 ms").arg(timeLineMs).arg(monotonicMs)));
    }

    // A measure goes to the disk through the write queue, never on the
    // thread that got the reply (the GUI thread, for a book's pull); a time
    // line made meanwhile reads the measure that waits.
    void aMeasureIsWrittenOffTheCallingThread()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("clocks.json");
        std::promise<void> go;
        const std::shared_future<void> released = go.get_future().share();
        // The queue's worker is busy with another file until the check is done.
        FileWriteQueue::shared().submit(folder.filePath("occupé.json"), [released] { released.wait(); });
        auto release = qScopeGuard([&] { go.set_value(); });
        Clocks clocks;
        clocks.skewSeconds = 86400;
        ServerTimeLine line(file, clocks.clocks());
        clocks.reply(line);
        QVERIFY2(!QFileInfo::exists(file), "written on the thread that got the reply");
        const ServerTimeLine next(file, clocks.clocks());
        QVERIFY(error(next.now(server), clocks.serverNow()) <= 1000);
        release.dismiss();
        go.set_value();
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFileInfo::exists(file));
    }

    // The "Date" field counts whole seconds; replies on either side of a
    // second's change pin the server's clock much closer than that.
    void repliesNarrowTheSecond()
    {
        Clocks clocks;
        ServerTimeLine line(QString(), clocks.clocks());
        for (int i = 0; i < 12; ++i) {
            clocks.reply(line, 20ms);
            clocks.pass(230ms);
        }
        QVERIFY2(error(line.now(server), clocks.serverNow()) <= 150,
            qPrintable(line.now(server).toString(Qt::ISODateWithMs)));
    }

    void httpDates_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("the usual form") << "Mon, 02 Mar 2026 09:00:07 GMT" << serverStart.addSecs(7);
        QTest::newRow("no zone") << "Mon, 02 Mar 2026 09:00:07" << QDateTime();
        QTest::newRow("not a date") << "demain" << QDateTime();
        // Where this computer's clock skips an hour in spring (Paris), the
        // server's time is still a time.
        QTest::newRow("in the hour Paris skips")
            << "Sun, 29 Mar 2026 02:30:07 GMT" << QDateTime(QDate(2026, 3, 29), QTime(2, 30, 7), Qt::UTC);
        QTest::newRow("in the hour Paris lives twice")
            << "Sun, 25 Oct 2026 02:30:07 GMT" << QDateTime(QDate(2026, 10, 25), QTime(2, 30, 7), Qt::UTC);
    }

    void httpDates()
    {
        QFETCH(QString, field);
        QFETCH(QDateTime, date);
        const LocalTimeZone paris("Europe/Paris");
        QCOMPARE(ServerTimeLine::parseHttpDate(field).value_or(QDateTime()), date);
    }
};

LIRABEL_TEST(ServerTimeLineTests);
#include "tst_ServerTimeLine.moc"
