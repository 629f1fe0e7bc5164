#include "LirabelUI/core/FileWriteQueue.h"
#include "tests/support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <mutex>

using namespace std::chrono_literals;

// The writer of the small files of the reading places: the order of its
// writes, what readers see of a write still waiting, and what becomes of
// the writes still waiting when the application ends.
class FileWriteQueueTests : public QObject
{
    Q_OBJECT

private slots:
    // Behind a write that holds the disk, files asked for later are written
    // in the order asked, a file asked for again once, with its latest
    // contents, in the place it was first asked for.
    void writesRunInTheOrderAskedForEachFileOnceWithItsLatest()
    {
        FileWriteQueue queue;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        queue.submit(QStringLiteral("/slow"), [released] { released.wait(); });
        std::mutex mutex;
        QStringList written;
        const auto ask = [&](const QString &path, const QByteArray &contents) {
            queue.submit(
                path,
                [&, path, contents] {
                    const std::lock_guard lock(mutex);
                    written << path + QLatin1Char('=') + QString::fromLatin1(contents);
                },
                contents);
        };
        ask(QStringLiteral("/a"), "1");
        ask(QStringLiteral("/b"), "1");
        ask(QStringLiteral("/c"), "1");
        ask(QStringLiteral("/a"), "2");

        // Readers see what waits, the latest of each file.
        QCOMPARE(queue.waiting(QStringLiteral("/a")), std::optional<QByteArray>("2"));
        QCOMPARE(queue.waiting(QStringLiteral("/c")), std::optional<QByteArray>("1"));
        QCOMPARE(queue.waiting(QStringLiteral("/d")), std::nullopt);
        QVERIFY(!queue.drain(0ms));

        release.set_value();
        QVERIFY(queue.drain());
        QCOMPARE(written, (QStringList { "/a=2", "/b=1", "/c=1" }));
        QCOMPARE(queue.waiting(QStringLiteral("/a")), std::nullopt);
    }

    // The application object ends while a place waits behind a slow write
    // (as when the process ends without a quit of its own): the place is on
    // disk by then, written while what the write uses still stands.
    void whatWaitsIsWrittenBeforeTheApplicationEnds()
    {
        QTemporaryDir folder;
        QProcess child;
        child.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("application_end_child")));
        child.setArguments({ folder.path() });
        child.start();
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
        const QByteArray said = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
        QCOMPARE(said.trimmed(), QByteArray("written"));
    }
};
LIRABEL_TEST(FileWriteQueueTests);

#include "tst_FileWriteQueue.moc"
