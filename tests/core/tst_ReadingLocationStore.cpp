/*
 * Exercises the storage of reading places on real folders: the JSON form of one place, the file
 * kept for a book and format, the single progress figure drawn from a book's files, and the notice
 * raised when an unreadable file is set aside. Saves pass through the shared FileWriteQueue, so
 * tests that read a saved file from the disk or set the folder's times drain it first. Files made
 * with writeTestFile play the part of another program writing in the same folder. Where dates are
 * compared with a server's, the steady clock is frozen so that the time line gives one instant.
 */
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerTimeLine.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Dates are fixed and in UTC, so a test orders two places by day alone: at(2) is 2 March 2026 at
// 12:00, 24 hours after at(1). The day has to exist in March, 1 to 31, because QDate makes an
// invalid date of anything else.
QDateTime at(int day, int hour = 12)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::UTC);
}

// A progression of std::nullopt is a place with no known fraction. It is not the same as 0.0: the
// encoding leaves the key out altogether.
ReadingLocation position(const QString &locator, std::optional<double> progression, const QDateTime &when)
{
    return ReadingLocation{locator, progression, when};
}

// A file that cannot be opened gives an empty array, just as an empty file does. A caller that
// must tell the two apart needs a check of its own, such as decoding the bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Works on bytes in memory, with no store, folder or write queue, so a failure here points at the
// encoding itself.
class ReadingLocationCodingTests : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsEveryField()
    {
        // 0.25 has an exact binary form and the date falls on a whole second, so the equality
        // below does not hang on rounding.
        const ReadingLocation original = position(QStringLiteral("12"), 0.25, at(2));
        const auto decoded = ReadingLocation::fromJsonBytes(original.toJsonBytes());
        QVERIFY(decoded);
        QCOMPARE(*decoded, original);
    }

    void encodingIsCompactAndLeavesOutAbsentProgression()
    {
        const QByteArray bytes = position(QStringLiteral("audio:2@31.5"), std::nullopt,
                                          QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC))
                                     .toJsonBytes();
        QVERIFY(!bytes.contains('\n'));
        QVERIFY(!bytes.contains("progression"));
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        // Dates are written as seconds counted from 1 January 2001, 00:00 UTC. One minute past
        // that instant therefore gives 60.0, where Unix time would give 978307260.
        QCOMPARE(object.value(QStringLiteral("updatedAt")).toDouble(), 60.0);
    }

    // The locator must be a string and updatedAt a number; a value of the wrong type is refused,
    // not converted. The progression may be absent or null, but one of the wrong type fails the
    // whole place instead of being dropped from it.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("hasProgression");
        QTest::newRow("locator and date only") << QByteArray(R"({"locator":"3","updatedAt":5})") << true << false;
        QTest::newRow("null progression") << QByteArray(R"({"locator":"3","updatedAt":5,"progression":null})") << true << false;
        QTest::newRow("with progression") << QByteArray(R"({"locator":"3","updatedAt":5.5,"progression":0.4})") << true << true;
        QTest::newRow("date as string") << QByteArray(R"({"locator":"3","updatedAt":"5"})") << false << false;
        QTest::newRow("no locator") << QByteArray(R"({"updatedAt":5})") << false << false;
        QTest::newRow("no date") << QByteArray(R"({"locator":"3"})") << false << false;
        QTest::newRow("numeric locator") << QByteArray(R"({"locator":3,"updatedAt":5})") << false << false;
        QTest::newRow("progression as text") << QByteArray(R"({"locator":"3","updatedAt":5,"progression":"0.4"})") << false << false;
        QTest::newRow("array") << QByteArray("[1,2]") << false << false;
        QTest::newRow("garbage") << QByteArray("{not json") << false << false;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(bool, hasProgression);
        const auto decoded = ReadingLocation::fromJsonBytes(json);
        QCOMPARE(decoded.has_value(), decodes);
        // hasProgression has a meaning only in rows that decode; in the others its false is a
        // filler that is not looked at.
        if (decoded)
            QCOMPARE(decoded->progression.has_value(), hasProgression);
    }
};
LIRABEL_TEST(ReadingLocationCodingTests);

// Covers saving and looking up one book and format: how the file is named, what is refused, what
// happens to damaged files, and how the stored date is chosen.
class ReadingLocationStoreTests : public QObject
{
    Q_OBJECT
private:
    // QTemporaryDir deletes its folder when it is destroyed, so replacing this pointer also clears
    // what the previous test left on the disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A subfolder that is absent until a store is constructed on it. Keeping it one level down
    // lets a test list the parent and see whether anything was written beside it.
    QString folder() const { return m_dir->filePath(QStringLiteral("Positions")); }

private slots:
    // Qt Test calls this before each test function and each data row, so no row sees the files of
    // another.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void createsItsFolderWithParents()
    {
        const QString nested = m_dir->filePath(QStringLiteral("a/b/Positions"));
        ReadingLocationStore store({}, std::nullopt, nested);
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(store.root(), nested);
        QVERIFY(!store.canSync());
    }

    void defaultFolderIsUnderApplicationSupport()
    {
        // Declared before the store so that it is in place when the constructor picks the default
        // folder, and destroyed after it.
        TestEnvironment environment;
        ReadingLocationStore store;
        QVERIFY(store.root().endsWith(QStringLiteral("/Lirabel/Positions")));
        QVERIFY(QFileInfo(store.root()).isDir());
    }

    // The format is upper-cased on its way into the file name: book 7 with "pdf" is stored as
    // 7-PDF.json. "PDF" and "Pdf" lead to that same name, while another format or another book
    // finds nothing.
    void savedPositionReadsBackWhateverTheFormatCase()
    {
        ReadingLocationStore store({}, std::nullopt, folder());
        const ReadingLocation saved = position(QStringLiteral("41"), 0.5, at(1));
        QVERIFY(store.save(saved, 7, QStringLiteral("pdf")));
        // save() can return while the write is still queued, and the next check looks at the disk
        // itself.
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("7-PDF.json"))));
        QCOMPARE(store.location(7, QStringLiteral("PDF")), std::optional(saved));
        QCOMPARE(store.location(7, QStringLiteral("Pdf")), std::optional(saved));
        QCOMPARE(store.location(7, QStringLiteral("EPUB")), std::nullopt);
        QCOMPARE(store.location(8, QStringLiteral("PDF")), std::nullopt);
    }

    // Books of this computer have negative IDs, so the sign must stay in the name: without it,
    // book -7 and book 7 would share one file. Digest keys go through the same upper-casing as
    // plain formats, hyphens included.
    void fileNamesKeepTheSignAndUpperCaseDigestKeys()
    {
        ReadingLocationStore store({}, std::nullopt, folder());
        QVERIFY(store.save(position(QStringLiteral("2"), 0.1, at(1)), -7, QStringLiteral("PDF")));
        QVERIFY(store.save(position(QStringLiteral("digest-3"), std::nullopt, at(1)), 42,
                           QStringLiteral("digest-wholeBook-bookInTwenty-faithful")));
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("-7-PDF.json"))));
        QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("42-DIGEST-WHOLEBOOK-BOOKINTWENTY-FAITHFUL.json"))));
        QCOMPARE(store.location(42, QStringLiteral("DIGEST-wholebook-bookintwenty-FAITHFUL"))->locator,
                 QStringLiteral("digest-3"));
    }

    void laterSaveReplacesTheFileWhole()
    {
        ReadingLocationStore store({}, std::nullopt, folder());
        store.save(position(QStringLiteral("1"), 0.1, at(1)), 3, QStringLiteral("PDF"));
        // The second place has no progression on purpose. If the save merged into the old JSON
        // instead of replacing it, the first place's 0.1 would still be in the file.
        const ReadingLocation second = position(QStringLiteral("9"), std::nullopt, at(2));
        store.save(second, 3, QStringLiteral("PDF"));
        // Read before the drain: a saved place must be visible at once, even if its write is still
        // waiting in the queue.
        QCOMPARE(store.location(3, QStringLiteral("PDF")), std::optional(second));
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(!fileBytes(store.filePath(3, QStringLiteral("PDF"))).contains("progression"));
    }

    // The format becomes part of a file name, so anything that could change the path or the
    // extension is refused whole, not cleaned up. The rule also covers an empty format, spaces,
    // letters outside ASCII, and a length of 97.
    void refusedFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent folder") << QStringLiteral("../../etc/x");
        QTest::newRow("slash") << QStringLiteral("PDF/../A");
        QTest::newRow("dot") << QStringLiteral("PDF.BAK");
        QTest::newRow("space") << QStringLiteral("P DF");
        QTest::newRow("accent") << QStringLiteral("épub");
        QTest::newRow("too long") << QString(97, QLatin1Char('A'));
    }

    void refusedFormats()
    {
        QFETCH(QString, format);
        ReadingLocationStore store({}, std::nullopt, folder());
        QVERIFY(!store.save(position(QStringLiteral("1"), 0.5, at(1)), 1, format));
        QCOMPARE(store.location(1, format), std::nullopt);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
        // The parent is listed as well, so that a format with ".." in it is caught if it created a
        // file or folder beside Positions.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Positions")});
    }

    void undecodableFileReadsAsNothingAndIsKeptAsideOnSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{broken");
        QTest::newRow("date as string") << QByteArray(R"({"locator":"3","updatedAt":"yesterday"})");
        QTest::newRow("array") << QByteArray("[]");
    }

    // Both location() and latest() treat bytes that do not decode as no place at all, and the save
    // that follows still succeeds at the same path. The damaged bytes are not overwritten: they
    // survive under a name ending in .corrupt- and a suffix.
    void undecodableFileReadsAsNothingAndIsKeptAsideOnSave()
    {
        QFETCH(QByteArray, content);
        ReadingLocationStore store({}, std::nullopt, folder());
        const QString path = store.filePath(5, QStringLiteral("PDF"));
        writeTestFile(path, content);
        QCOMPARE(store.location(5, QStringLiteral("PDF")), std::nullopt);
        QCOMPARE(store.latest(5), std::nullopt);

        const ReadingLocation fresh = position(QStringLiteral("4"), 0.3, at(3));
        QVERIFY(store.save(fresh, 5, QStringLiteral("PDF")));
        QCOMPARE(store.location(5, QStringLiteral("PDF")), std::optional(fresh));
        const QStringList aside = QDir(folder()).entryList({QStringLiteral("5-PDF.json.corrupt-*")}, QDir::Files);
        // Two lookups and a save have come across the damaged file, yet there must be one kept
        // copy, holding the original bytes unchanged.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(QDir(folder()).filePath(aside.first())), content);
    }

    // The constructor makes the folder, but a save does not make it again. The refused place must
    // not linger in memory either, or the lookups would report something that was never stored.
    void saveAfterTheFolderWasRemovedWritesNothing()
    {
        ReadingLocationStore store({}, std::nullopt, folder());
        QVERIFY(QDir(folder()).removeRecursively());
        QVERIFY(!store.save(position(QStringLiteral("1"), 0.5, at(1)), 1, QStringLiteral("PDF")));
        QVERIFY(!QFileInfo::exists(folder()));
        QCOMPARE(store.location(1, QStringLiteral("PDF")), std::nullopt);
        QCOMPARE(store.latest(1), std::nullopt);
    }

    // The lookup goes through the first store with no drain after the second one's save, so it
    // must see the other store's place even while that write is queued. The two spellings of the
    // format also have to meet in one file.
    void twoStoresShareTheFolderAndTheLastWriteWins()
    {
        ReadingLocationStore shared({}, std::nullopt, folder());
        ReadingLocationStore driving({}, std::nullopt, folder());
        shared.save(position(QStringLiteral("1"), 0.1, at(1)), 9, QStringLiteral("AUDIOBOOK"));
        const ReadingLocation later = position(QStringLiteral("audio:1@3"), 0.2, at(2));
        driving.save(later, 9, QStringLiteral("audiobook"));
        QCOMPARE(shared.location(9, QStringLiteral("AUDIOBOOK")), std::optional(later));
    }

    // A server book's place is dated on that server's time line, whatever
    // date the reader gives it (its own wall clock): the line is how
    // readings on two computers are ordered. A book of this computer is on
    // no server's line and keeps the reader's date.
    void aPlaceIsDatedOnItsServersTimeLine_data()
    {
        QTest::addColumn<qint64>("serverAheadSeconds");
        QTest::addColumn<qint64>("bookID");
        QTest::addColumn<bool>("datedOnTheLine");
        QTest::newRow("server a day ahead") << qint64(86400) << qint64(5) << true;
        QTest::newRow("server a day behind") << qint64(-86400) << qint64(5) << true;
        // The server's time is observed in this row too, so the negative ID is what keeps the
        // reader's own date.
        QTest::newRow("book of this computer") << qint64(86400) << qint64(-5) << false;
    }
    void aPlaceIsDatedOnItsServersTimeLine()
    {
        QFETCH(qint64, serverAheadSeconds);
        QFETCH(qint64, bookID);
        QFETCH(bool, datedOnTheLine);
        const LibrarySource library { QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Principale") };
        // The steady clock stands still, so the line's now() is one instant.
        const ServerTimeLine::SteadyTime steady(std::chrono::hours(1000));
        ThisComputer computer = ThisComputer::host();
        computer.clocks = { [] { return QDateTime::currentDateTimeUtc(); }, [steady] { return steady; } };
        computer.timeLine = std::make_shared<ServerTimeLine>(QString(), computer.clocks);
        const QDateTime serverTime = QDateTime::fromSecsSinceEpoch(
            QDateTime::currentSecsSinceEpoch() + serverAheadSeconds, Qt::UTC);
        computer.timeLine->observe(library.server, serverTime, steady, steady);
        ReadingLocationStore store({}, std::nullopt, folder());
        // The computer has to be set before the save, because it is the save that puts the date on
        // the place.
        store.setComputer(computer);
        // Read while its server was out of reach: the place is owed to it.
        store.standInFor(library);

        // This date carries milliseconds, so the row that keeps it also proves that they survive
        // the trip through the file.
        const QDateTime read = QDateTime::currentDateTimeUtc();
        QVERIFY(store.save(position(QStringLiteral("12"), 0.3, read), bookID, QStringLiteral("PDF")));
        QVERIFY(FileWriteQueue::shared().drain());
        const QDateTime onTheLine = computer.timeLine->now(library.server);
        // Guards the last comparison: the two candidate dates must be far apart, or it could pass
        // with the wrong one. The server is 86400 s off, well over the 82800 s asked for here even
        // after its time is cut to whole seconds.
        QVERIFY(std::llabs(onTheLine.secsTo(read)) > 23 * 3600);
        const auto stored = ReadingLocation::fromJsonBytes(fileBytes(store.filePath(bookID, QStringLiteral("PDF"))));
        QVERIFY(stored);
        QCOMPARE(stored->locator, QStringLiteral("12"));
        QCOMPARE(stored->updatedAt, datedOnTheLine ? onTheLine : read);
    }

    // A reading here comes after the place it replaces, whatever the line
    // says now: that place may be dated a little ahead of it (read in an
    // earlier run, whose measure of the server's clock differed, or taken
    // from another computer's record), and the server must not take the
    // later reading for the earlier one.
    void aReadingIsNeverDatedBeforeThePlaceItReplaces_data()
    {
        QTest::addColumn<qint64>("placeAheadMs");
        QTest::addColumn<bool>("datedAfterIt");
        QTest::newRow("the place it replaces dated 2 s ahead") << qint64(2000) << true;
        QTest::newRow("dated at the same instant") << qint64(0) << true;
        QTest::newRow("dated before") << qint64(-2000) << false;
    }
    // The date given to save() is the wall clock's and plays no part in the result, which depends
    // on the time line and on the date already in the file.
    void aReadingIsNeverDatedBeforeThePlaceItReplaces()
    {
        QFETCH(qint64, placeAheadMs);
        QFETCH(bool, datedAfterIt);
        const LibrarySource library { QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Principale") };
        const ServerTimeLine::SteadyTime steady(std::chrono::hours(1000));
        ThisComputer computer = ThisComputer::host();
        computer.clocks = { [] { return QDateTime::currentDateTimeUtc(); }, [steady] { return steady; } };
        computer.timeLine = std::make_shared<ServerTimeLine>(QString(), computer.clocks);
        computer.timeLine->observe(library.server, QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC), steady, steady);
        const QDateTime onTheLine = computer.timeLine->now(library.server);
        ReadingLocationStore store({}, std::nullopt, folder());
        store.setComputer(computer);
        store.standInFor(library);
        const QDateTime before = onTheLine.addMSecs(placeAheadMs);
        // Written straight to the file because a save would date the place on the line and lose
        // the offset chosen by the row.
        writeTestFile(store.filePath(5, QStringLiteral("PDF")), position(QStringLiteral("11"), 0.2, before).toJsonBytes());

        QVERIFY(store.save(position(QStringLiteral("12"), 0.3, QDateTime::currentDateTimeUtc()), 5, QStringLiteral("PDF")));
        const QDateTime dated = store.location(5, QStringLiteral("PDF"))->updatedAt;
        QVERIFY2(dated > before, qPrintable(dated.toString(Qt::ISODateWithMs)));
        // The stored date is the later of the line's time and one millisecond past the replaced
        // place. With the line at T, a place at T + 2000 ms gives T + 2001 ms, one at T gives T +
        // 1 ms, and one at T - 2000 ms leaves T itself.
        QCOMPARE(dated, datedAfterIt ? before.addMSecs(1) : onTheLine);
    }

    // Even when given all the server capabilities and a library, this store cannot sync. A save
    // must then leave nothing pending and not announce a change.
    void deviceOnlyStoreQueuesNothing()
    {
        ReadingLocationStore store(ServerCapabilities::all(), QStringLiteral("lib"), folder());
        // Connected before the save, since a spy records only the signals sent after it is made.
        QSignalSpy changed(&store, &ReadingLocationStore::pendingChanged);
        QVERIFY(!store.canSync());
        store.save(position(QStringLiteral("1"), 0.5, at(1)), 1, QStringLiteral("PDF"));
        QVERIFY(store.pending().isEmpty());
        QCOMPARE(changed.count(), 0);
    }
};
LIRABEL_TEST(ReadingLocationStoreTests);

// latest() reduces a book's files to one fraction in two steps. The place with the newest date is
// chosen first, leaving out digests and files that do not decode; only then is its progression
// checked and capped. A newest place without a usable progression therefore gives nothing, not the
// figure of an older one.
class LatestProgressTests : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // A progression counts only when it is strictly above 0.001, so 0.001 itself gives nothing
    // while 0.0015 is returned as it is. Values past the end are capped, 1.3 becoming 1.0, and
    // negative ones give nothing.
    void progressionThresholds_data()
    {
        QTest::addColumn<std::optional<double>>("progression");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("at the threshold") << std::optional(0.001) << std::optional<double>();
        QTest::newRow("just above") << std::optional(0.0015) << std::optional(0.0015);
        QTest::newRow("middle") << std::optional(0.5) << std::optional(0.5);
        QTest::newRow("past the end") << std::optional(1.3) << std::optional(1.0);
        QTest::newRow("negative") << std::optional(-0.4) << std::optional<double>();
        QTest::newRow("none") << std::optional<double>() << std::optional<double>();
    }

    void progressionThresholds()
    {
        QFETCH(std::optional<double>, progression);
        QFETCH(std::optional<double>, expected);
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("1"), progression, at(1)), 1, QStringLiteral("PDF"));
        QCOMPARE(store.latest(1), expected);
    }

    void onlyTheBooksOwnFilesCount()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        // Books 12 and -1 are dated day 5, later than book 1's day 1. If names were matched
        // loosely on the digit 1, their 0.9 or 0.8 would win over the expected 0.2.
        store.save(position(QStringLiteral("1"), 0.9, at(5)), 12, QStringLiteral("PDF"));
        store.save(position(QStringLiteral("1"), 0.8, at(5)), -1, QStringLiteral("PDF"));
        store.save(position(QStringLiteral("1"), 0.2, at(1)), 1, QStringLiteral("PDF"));
        store.save(position(QStringLiteral("1"), 0.7, at(1)), -7, QStringLiteral("PDF"));
        // The name begins like a place file of book 1, but a copy kept aside is no longer one of
        // its places.
        writeTestFile(QDir(m_dir->path()).filePath(QStringLiteral("1-EPUB.json.corrupt-1")), "{}");
        QCOMPARE(store.latest(1), std::optional(0.2));
        QCOMPARE(store.latest(-7), std::optional(0.7));
        QCOMPARE(store.latest(2), std::nullopt);
    }

    void theMostRecentPositionDecidesEvenWithoutProgression()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("80"), 0.8, at(2)), 4, QStringLiteral("PDF"));
        store.save(position(QStringLiteral("audio:0@1"), std::nullopt, at(3)), 4, QStringLiteral("AUDIOBOOK"));
        // The day 3 place is the newest and has no progression, so the answer is nothing; falling
        // back to the 0.8 of day 2 would show progress from a place the reader has since left.
        QCOMPARE(store.latest(4), std::nullopt);
        store.save(position(QStringLiteral("12"), 0.3, at(4)), 4, QStringLiteral("book"));
        QCOMPARE(store.latest(4), std::optional(0.3));
    }

    // Listening to a digest says nothing of how far the book is read: the
    // book's own latest position decides, also when the digest's is newer.
    void digestPositionsDoNotCountForTheBook()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("9"), 10.0 / 30.0, at(2)), 4, QStringLiteral("PDF"));
        store.save(
            position(QStringLiteral("digest-3"), 0.4, at(3)), 4, QStringLiteral("digest-wholeBook-a-b"));
        QCOMPARE(store.latest(4), std::optional(10.0 / 30.0));
        // Alone, a digest gives the book no progress at all.
        store.save(
            position(QStringLiteral("digest-1"), 0.6, at(3)), 8, QStringLiteral("digest-wholeBook-a-b"));
        // With no file left but the digest's, its 0.6 must not be used as a substitute.
        QCOMPARE(store.latest(8), std::nullopt);
    }

    void filesWrittenBehindTheStoresBackAreSeenAtOnce()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        ReadingLocationStore other({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("3"), 0.4, at(1)), 6, QStringLiteral("PDF"));
        QCOMPARE(store.latest(6), std::optional(0.4));
        // The save is written first: landing after the file below, within the
        // same timestamp tick, it would be taken for the folder's last change.
        QVERIFY(FileWriteQueue::shared().drain());
        writeTestFile(store.filePath(6, QStringLiteral("EPUB")),
                      position(QStringLiteral("x"), 0.6, at(2)).toJsonBytes());
        QCOMPARE(store.latest(6), std::optional(0.6));
        other.save(position(QStringLiteral("y"), 0.7, at(3)), 6, QStringLiteral("AUDIOBOOK"));
        QCOMPARE(store.latest(6), std::optional(0.7));
        // The file must be on the disk before it is removed: a write still queued would make the
        // removal fail, or bring the file back afterwards.
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFile::remove(store.filePath(6, QStringLiteral("AUDIOBOOK"))));
        // With the day 3 file gone, the day 2 place decides again, so a remembered place must not
        // outlive its file.
        QCOMPARE(store.latest(6), std::optional(0.6));
    }

    void aFolderAtRestIsListedOnceAndStillSeesNewFiles()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("3"), 0.4, at(1)), 6, QStringLiteral("PDF"));
        // The file written before the folder's time is set back: a write
        // landing after would make the folder look busy again.
        QVERIFY(FileWriteQueue::shared().drain());
        // The folder last changed two seconds ago: at rest, as after a pause, without one.
        timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 2, 0}};
        // The first entry is the access time, left alone by UTIME_OMIT; the second is the
        // modification time, set two seconds back. A result of 0 means the change was made,
        // without which the rest of the test would prove nothing.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_dir->path()).constData(), times, 0), 0);
        QCOMPARE(store.latest(6), std::optional(0.4));
        // The folder's time has not moved since the first look, so this one can be answered from
        // the same listing. Creating the next file moves that time, which is the sign that the
        // listing is out of date.
        QCOMPARE(store.latest(6), std::optional(0.4));
        writeTestFile(store.filePath(6, QStringLiteral("EPUB")),
                      position(QStringLiteral("x"), 0.9, at(2)).toJsonBytes());
        QCOMPARE(store.latest(6), std::optional(0.9));
    }

    // Saves note their files in the shared listing instead of listing the
    // folder again: what any store saves is seen at once, for every book.
    void savesKeepTheListingCurrent()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        ReadingLocationStore other({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("1"), 0.1, at(1)), 1, QStringLiteral("PDF"));
        QCOMPARE(store.latest(1), std::optional(0.1)); // listed here
        // This file is created after the listing above and through the other store, so the look
        // that follows depends on the listing being shared.
        other.save(position(QStringLiteral("2"), 0.2, at(2)), 2, QStringLiteral("PDF"));
        QCOMPARE(store.latest(2), std::optional(0.2));
        store.save(position(QStringLiteral("3"), 0.3, at(3)), 2, QStringLiteral("AUDIOBOOK"));
        QCOMPARE(other.latest(2), std::optional(0.3));
        // Asked again because noting new files for book 2 must not drop what was already listed
        // for book 1.
        QCOMPARE(store.latest(1), std::optional(0.1));
        // A file written by someone else after the folder came to rest still
        // shows. The saves above are written first: one landing after the
        // folder's time is set back is a change of this store's own, which
        // leaves the folder's stamp at that instant, and a file written by
        // someone else within the same timestamp tick would not move it.
        QVERIFY(FileWriteQueue::shared().drain());
        timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 2, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_dir->path()).constData(), times, 0), 0);
        // This look lists the folder at rest and finds no file for book 3, so the 0.5 expected
        // below can come only from noticing the file written next.
        QCOMPARE(store.latest(3), std::nullopt);
        writeTestFile(store.filePath(3, QStringLiteral("PDF")), position(QStringLiteral("x"), 0.5, at(4)).toJsonBytes());
        QCOMPARE(store.latest(3), std::optional(0.5));
    }

    // A file another program wrote after the folder was listed stays seen
    // when this store saves before the next look: the save knows its own
    // file, not the other one, so the listing is not its to keep.
    void aSaveAfterAnOutsideWriteLeavesItSeen()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("3"), 0.4, at(1)), 6, QStringLiteral("PDF"));
        QVERIFY(FileWriteQueue::shared().drain());
        timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 2, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_dir->path()).constData(), times, 0), 0);
        QCOMPARE(store.latest(6), std::optional(0.4)); // listed, at rest
        writeTestFile(store.filePath(6, QStringLiteral("EPUB")),
                      position(QStringLiteral("x"), 0.9, at(3)).toJsonBytes());
        // Dated day 2, between the first save and the outside file of day 3. If this save marked
        // the listing as current, the outside file would stay unseen and the answer would be 0.5
        // instead of 0.9.
        store.save(position(QStringLiteral("y"), 0.5, at(2)), 6, QStringLiteral("AUDIOBOOK"));
        QVERIFY(FileWriteQueue::shared().drain());
        QCOMPARE(store.latest(6), std::optional(0.9));
    }

    // A name counts only when its number is written the way the store writes it. "007" reads as 7
    // and "-0" as 0, but accepting them would let two files stand for the same book and format.
    void onlyCanonicalBookNamesCount()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        writeTestFile(QDir(m_dir->path()).filePath(QStringLiteral("007-PDF.json")),
                      position(QStringLiteral("x"), 0.6, at(2)).toJsonBytes());
        writeTestFile(QDir(m_dir->path()).filePath(QStringLiteral("-0-PDF.json")),
                      position(QStringLiteral("x"), 0.6, at(2)).toJsonBytes());
        QCOMPARE(store.latest(7), std::nullopt);
        QCOMPARE(store.latest(0), std::nullopt);
    }

    void undecodableFilesAreSkipped()
    {
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.save(position(QStringLiteral("3"), 0.4, at(1)), 6, QStringLiteral("PDF"));
        // An unreadable file offers no date to compare, so it cannot win over the good place. That
        // differs from a readable place without progression, which can be the newest and leave the
        // book with no figure.
        writeTestFile(store.filePath(6, QStringLiteral("EPUB")), "garbage");
        QCOMPARE(store.latest(6), std::optional(0.4));
    }
};
LIRABEL_TEST(LatestProgressTests);

// A place file that does not read is kept aside; when it held the place's
// only copy (a book of this computer, car mode's place, or a server book's
// place not sent yet), the user is told the place is lost, and of which book.
class LostPlaceTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // It is not handed to the store, so it has to exist before the lookup that raises the notice.
    std::unique_ptr<StoreNotices> m_notices;
    const LibrarySource m_source { QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Principale") };

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_notices = std::make_unique<StoreNotices>();
    }
    // Destroys the collector before the next init() runs. Without this, the assignment there would
    // build the new one while the old one was still alive.
    void cleanup() { m_notices.reset(); }

    void theNoticeSaysWhetherThePlaceIsLost_data()
    {
        QTest::addColumn<qint64>("bookID");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("owed");
        // An empty name marks a place that is not lost; otherwise it is the text the name callback
        // below produces for the row's ID.
        QTest::addColumn<QString>("lostBook");
        QTest::newRow("a book of this computer") << qint64(-3) << "PDF" << false << "Carnet -3";
        QTest::newRow("a server book's place not sent yet") << qint64(12) << "PDF" << true << "Carnet 12";
        QTest::newRow("car mode's place in a server book") << qint64(12) << "BOOK" << false << "Carnet 12";
        // Same book, format and damaged file as the second row, but with no note that the place is
        // owed. That note alone turns a place the server still has into a lost one.
        QTest::newRow("a server book's place the server has") << qint64(12) << "PDF" << false << QString();
    }
    void theNoticeSaysWhetherThePlaceIsLost()
    {
        QFETCH(qint64, bookID);
        QFETCH(QString, format);
        QFETCH(bool, owed);
        QFETCH(QString, lostBook);
        ReadingLocationStore store({}, std::nullopt, m_dir->path());
        store.standInFor(m_source);
        const auto unsent = UnsentPositions::inFolder(m_dir->path());
        store.setUnsent(unsent);
        // The store knows books by number only and asks this callback for a name to show: -3
        // becomes "Carnet -3". The library argument is ignored, as the number is enough here.
        store.setBookNames([](qint64 id, const std::optional<LibrarySource> &) {
            return QStringLiteral("Carnet %1").arg(id);
        });
        if (owed)
            unsent->note(m_source, ReadingLocationStore::Key { bookID, format });
        const QString path = store.filePath(bookID, format);
        // The JSON stops in the middle of a key, like a write that was cut short, so it cannot be
        // parsed although the locator is there to see.
        writeTestFile(path, "{\"locator\":\"4\",\"upd");

        // The lookup alone sets the file aside and raises the notice; no save is needed for the
        // user to be told.
        QCOMPARE(store.location(bookID, format), std::nullopt);
        const QString told = m_notices->take().join(QLatin1Char('\n'));
        const QStringList aside
            = QDir(QFileInfo(path).path()).entryList({ QFileInfo(path).fileName() + ".corrupt-*" });
        QCOMPARE(aside.size(), 1);
        // In every row, lost or not, the notice must give the full path of the kept copy, with the
        // platform's own separators, so that the user can find it.
        QVERIFY2(
            told.contains(QDir::toNativeSeparators(QDir(QFileInfo(path).path()).filePath(aside.first()))),
            qPrintable(told));
        // Matches the French wording for "is lost", so this check depends on the text and language
        // of the message. It works both ways: the words must also be absent when the server still
        // has the place.
        QCOMPARE(told.contains(QStringLiteral("est perdue")), !lostBook.isEmpty());
        if (!lostBook.isEmpty())
            QVERIFY2(told.contains(lostBook), qPrintable(told));
    }
};
LIRABEL_TEST(LostPlaceTests);

#include "tst_ReadingLocationStore.moc"
