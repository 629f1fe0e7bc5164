#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <future>

using Key = UnsentPositions::Key;

namespace {
const LibrarySource first { QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Principale") };
const LibrarySource second { QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Seconde") };
const QDateTime mondayMorning(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

QStringList listed(const UnsentPositions &list, const LibrarySource &source)
{
    QStringList names;
    for (const Key &key : list.keys(source))
        names << QString::number(key.bookID) + QLatin1Char('-') + key.format;
    return names;
}
} // namespace

// The list of places owed to the servers: per server and library, written
// off the GUI thread, and made again from the position files when it is lost.
class UnsentPositionsTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // Places read in source's library while its server was away, as a store
    // standing in for it saves them; their list is written.
    void readOffline(const QString &folder, const LibrarySource &source, const QList<qint64> &books)
    {
        auto list = UnsentPositions::inFolder(folder);
        ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, folder);
        offline.standInFor(source);
        offline.setUnsent(list);
        for (qint64 book : books)
            offline.save(ReadingLocation { QStringLiteral("4"), 0.4, mondayMorning }, book, QStringLiteral("pdf"));
        QVERIFY(FileWriteQueue::shared().drain());
    }

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        QVERIFY(FileWriteQueue::shared().drain());
        env.reset();
    }

    // Two libraries of one server number their books alike: book 1 owed to
    // one is not owed to the other.
    void librariesOfOneServerKeepTheirOwnSlots()
    {
        QTemporaryDir folder;
        auto list = UnsentPositions::inFolder(folder.path());
        list->note(first, Key { 1, "PDF" });
        list->note(second, Key { 2, "PDF" });
        QCOMPARE(listed(*list, first), QStringList { "1-PDF" });
        QCOMPARE(listed(*list, second), QStringList { "2-PDF" });
        QVERIFY(!list->contains(first, Key { 2, "PDF" }));
        QVERIFY(!list->contains(second, Key { 1, "PDF" }));
        QVERIFY(FileWriteQueue::shared().drain());
        const auto again = UnsentPositions::inFolder(folder.path());
        QCOMPARE(listed(*again, first), QStringList { "1-PDF" });
        QCOMPARE(listed(*again, second), QStringList { "2-PDF" });
    }

    // A kill may come between any two writes of the queue: a place on disk
    // is always named by the list on disk (or was sent), never left where
    // nothing would ever send it. Seen in the order the writes wait in,
    // behind a write that holds the disk.
    void aPlaceIsListedOnDiskBeforeItIsWritten_data()
    {
        QTest::addColumn<bool>("reachedMeanwhile");
        QTest::newRow("a slot not listed yet") << false;
        QTest::newRow("a place waiting its write, its slot listed again once the server had the one before")
            << true;
    }

    void aPlaceIsListedOnDiskBeforeItIsWritten()
    {
        QFETCH(bool, reachedMeanwhile);
        QTemporaryDir folder;
        auto list = UnsentPositions::inFolder(folder.path());
        ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, folder.path());
        offline.standInFor(first);
        offline.setUnsent(list);
        const auto read = [&](const QString &page, int minutes) {
            offline.save(ReadingLocation { page, 0.1, mondayMorning.addSecs(60 * minutes) }, 3,
                QStringLiteral("pdf"));
        };
        if (reachedMeanwhile) {
            read(QStringLiteral("1"), 0);
            QVERIFY(FileWriteQueue::shared().drain());
        }
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        FileWriteQueue::shared().submit(
            QDir(folder.path()).filePath(QStringLiteral("held")), [released] { released.wait(); });
        if (reachedMeanwhile) {
            read(QStringLiteral("2"), 1);
            list->forget(first, Key { 3, "PDF" });
        }
        read(QStringLiteral("4"), 2);
        const QStringList waiting = FileWriteQueue::shared().waitingFiles();
        release.set_value();
        QVERIFY(FileWriteQueue::shared().drain());

        const qsizetype listAt = waiting.indexOf(list->path());
        const auto place = std::find_if(waiting.cbegin(), waiting.cend(),
            [](const QString &path) { return path.endsWith(QLatin1String("/3-PDF.json")); });
        QVERIFY2(place != waiting.cend(), qPrintable(waiting.join(", ")));
        QVERIFY2(listAt >= 0 && listAt < place - waiting.cbegin(), qPrintable(waiting.join(", ")));
        QCOMPARE(listed(*UnsentPositions::inFolder(folder.path()), first), QStringList { "3-PDF" });
    }

    // A list of before slots named their library: its slots are the library
    // configured then.
    void slotsWithoutALibraryGoToTheConfiguredOne()
    {
        QTemporaryDir folder;
        writeTestFile(QDir(folder.path()).filePath("unsent.json"),
            "[{\"bookID\":7,\"format\":\"PDF\"},{\"bookID\":8,\"format\":\"PDF\",\"server\":\"http://"
            "127.0.0.1:8080\",\"library\":\"Seconde\"}]");
        auto list = UnsentPositions::inFolder(folder.path());
        QVERIFY(listed(*list, first).isEmpty());
        list->adoptOrphans(first);
        QCOMPARE(listed(*list, first), QStringList { "7-PDF" });
        QCOMPARE(listed(*list, second), QStringList { "8-PDF" });
        QVERIFY(FileWriteQueue::shared().drain());
        QCOMPARE(listed(*UnsentPositions::inFolder(folder.path()), first), QStringList { "7-PDF" });
    }

    // However the list was lost, the places it listed are found again in
    // the libraries' folders, and the user is told they will still be sent.
    void aListThatDoesNotReadIsMadeAgain_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("not JSON") << "garbage";
        QTest::newRow("a FIFO in its place") << "fifo";
    }

    void aListThatDoesNotReadIsMadeAgain()
    {
        QFETCH(QString, damage);
        QTemporaryDir folder;
        readOffline(folder.path(), first, { 15, 17 });
        readOffline(folder.path(), second, { 19 });
        const QString path = QDir(folder.path()).filePath("unsent.json");
        QVERIFY(QFile::remove(path));
        if (damage == "truncated")
            writeTestFile(path, "[{\"bookID\":15,\"format\":\"PD");
        else if (damage == "garbage")
            writeTestFile(path, "\x01\x02 pas du JSON");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        StoreNotices notices;
        auto list = UnsentPositions::inFolder(folder.path());
        QVERIFY(list->needsRebuild());
        list->rebuildFrom(folder.path(), std::nullopt);
        QCOMPARE(listed(*list, first), (QStringList { "15-PDF", "17-PDF" }));
        QCOMPARE(listed(*list, second), QStringList { "19-PDF" });
        const QStringList told = notices.take();
        QVERIFY2(
            told.join('\n').contains(QStringLiteral("le seront quand même")), qPrintable(told.join('\n')));
        // The list works for the run, whatever stands in the file's place.
        list->forget(first, Key { 15, "PDF" });
        QCOMPARE(listed(*list, first), QStringList { "17-PDF" });
        QVERIFY(FileWriteQueue::shared().drain());
        if (damage == "fifo")
            QVERIFY(!QFileInfo(path).isFile() && QFileInfo::exists(path));
        else
            QCOMPARE(listed(*UnsentPositions::inFolder(folder.path()), first), QStringList { "17-PDF" });
    }
};

LIRABEL_TEST(UnsentPositionsTests);
#include "tst_UnsentPositions.moc"
