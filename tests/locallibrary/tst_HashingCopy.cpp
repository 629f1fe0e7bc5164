#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/files/HashingCopy.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {

QByteArray noise(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

} // namespace

// The import's copy: one read that hashes and writes, its progress, and what
// it leaves when it cannot finish.
class HashingCopyTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    // Sizes around the copy's chunks: the copy holds the same bytes, the hash
    // is theirs, and progress climbs to the whole size; hashing alone gives
    // the same hash and size.
    void copiesAndHashesInOnePass_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("one chunk") << (qint64(1) << 20);
        QTest::newRow("chunks and a tail") << (qint64(3) << 20) + 7;
        QTest::newRow("many chunks and a byte") << (qint64(17) << 20) + 1;
    }
    void copiesAndHashesInOnePass()
    {
        QFETCH(qint64, size);
        const QByteArray bytes = noise(size);
        const QString source = env->path(QStringLiteral("picked/livre.pdf"));
        const QString copy = env->path(QStringLiteral("library/.importing-1.pdf"));
        writeTestFile(source, bytes);
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QList<qint64> reported;
        const HashingCopy::Outcome outcome
            = HashingCopy::copy(source, copy, {}, [&](qint64 done, qint64 total) {
                  QCOMPARE(total, size);
                  reported.append(done);
              });
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(outcome.size, size);
        QCOMPARE(outcome.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        QCOMPARE(readTestFile(copy), bytes);
        QVERIFY(std::is_sorted(reported.cbegin(), reported.cend()));
        QCOMPARE(reported.isEmpty() ? qint64(0) : reported.last(), size);
        const HashingCopy::Outcome hashed = HashingCopy::hash(source, {});
        QVERIFY2(hashed.ok, qPrintable(hashed.error));
        QCOMPARE(hashed.sha256, outcome.sha256);
        QCOMPARE(hashed.size, size);
    }

    // What is not a plain file is refused before it is read, without waiting
    // for a writer, by the copy (never made) and the hash alike.
    void refusesWhatIsNoFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("folder") << false;
        QTest::newRow("fifo") << true;
    }
    void refusesWhatIsNoFile()
    {
        QFETCH(bool, fifo);
        const QString source = env->path(QStringLiteral("picked/livre.pdf"));
        QVERIFY(QDir().mkpath(fifo ? QFileInfo(source).absolutePath() : source));
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        const QString copy = env->path(QStringLiteral("copie.pdf"));
        const HashingCopy::Outcome outcome = HashingCopy::copy(source, copy, {});
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.sourceUnreadable);
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(!QFileInfo::exists(copy));
        const HashingCopy::Outcome hashed = HashingCopy::hash(source, {});
        QVERIFY(!hashed.ok);
        QVERIFY(hashed.sourceUnreadable);
        QCOMPARE(hashed.error, outcome.error);
    }

    // A file already in the copy's place is never written over.
    void neverReplacesAFile()
    {
        const QString source = env->path(QStringLiteral("livre.pdf"));
        const QString copy = env->path(QStringLiteral("copie.pdf"));
        writeTestFile(source, "nouveau");
        writeTestFile(copy, "ancien");
        const HashingCopy::Outcome outcome = HashingCopy::copy(source, copy, {});
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.sourceUnreadable);
        QCOMPARE(readTestFile(copy), QByteArray("ancien"));
    }

    // A disk that refuses the bytes halfway: the reason is told in French and
    // no part of the copy stays.
    void refusedWriteLeavesNothing()
    {
        const QString source = env->path(QStringLiteral("livre.pdf"));
        const QString copy = env->path(QStringLiteral("copie.pdf"));
        writeTestFile(source, noise(qint64(3) << 20));
        HashingCopy::Outcome outcome;
        {
            FileSizeLimit limit(qint64(1) << 20);
            QVERIFY(limit.isSet());
            outcome = HashingCopy::copy(source, copy, {});
        }
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.sourceUnreadable);
        QCOMPARE(outcome.error, QStringLiteral("erreur d'écriture"));
        QVERIFY(!QFileInfo::exists(copy));
    }

    // A stop asked for during the copy ends it, and its part goes.
    void stoppedCopyLeavesNothing()
    {
        const QString source = env->path(QStringLiteral("livre.pdf"));
        const QString copy = env->path(QStringLiteral("copie.pdf"));
        writeTestFile(source, noise(qint64(4) << 20));
        std::stop_source stop;
        bool cancelled = false;
        try {
            HashingCopy::copy(source, copy, stop.get_token(), [&](qint64 done, qint64) {
                if (done >= (qint64(1) << 20))
                    stop.request_stop();
            });
        } catch (const OperationCancelled &) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        QVERIFY(!QFileInfo::exists(copy));
    }
};

LIRABEL_TEST(HashingCopyTests);
#include "tst_HashingCopy.moc"
