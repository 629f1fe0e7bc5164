/*
 * Checks how JSON files are read, replaced whole and set aside, how dates turn into seconds
 * counted from 1 January 2001 UTC, and which paths and names storage accepts. Slots that touch the
 * disk each work in a temporary folder of their own, so they share no state and need no order. A
 * function ending in _data fills the table that Qt Test feeds, row by row, to the slot of the same
 * name. Two refusals of a write are provoked for real, and each time the folder is listed
 * afterwards to find anything left behind.
 */
#include "LirabelPlatform/files/WholeFileWrite.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

class JsonFileTests : public QObject
{
    Q_OBJECT
private slots:
    void readStatuses()
    {
        QTemporaryDir dir;
        QCOMPARE(JsonFile::read(dir.filePath(QStringLiteral("none.json"))).status, JsonFile::ReadStatus::Missing);
        writeTestFile(dir.filePath(QStringLiteral("bad.json")), "{oops");
        QCOMPARE(JsonFile::read(dir.filePath(QStringLiteral("bad.json"))).status, JsonFile::ReadStatus::Corrupt);
        // Nothing has created the folder "sub", so the write passes only if it makes the missing
        // folder itself.
        QVERIFY(JsonFile::writeAtomically(dir.filePath(QStringLiteral("sub/ok.json")), R"({"a":1})"));
        const auto ok = JsonFile::read(dir.filePath(QStringLiteral("sub/ok.json")));
        QCOMPARE(ok.status, JsonFile::ReadStatus::Ok);
        QCOMPARE(ok.document.object().value(QStringLiteral("a")).toInt(), 1);
    }

    // The bytes are held in memory until the commit; when the disk refuses
    // them there, the write fails with a French reason and the old file stays.
    void aWriteRefusedAtItsCommitFailsAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        writeTestFile(path, R"({"kept":true})");
        QString error;
        bool written = true;
        {
            // The limit object lives for this block only. The 4096 blanks alone go past its 1024,
            // and since blanks before a value are legal JSON, size is the one thing that can be
            // refused.
            const FileSizeLimit limit(1024);
            QVERIFY(limit.isSet());
            written = JsonFile::writeAtomically(path, QByteArray(4096, ' ') + R"({"kept":false})", &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // An absent key would read as false, and so would the new contents: true can only come
        // from the old file.
        QCOMPARE(JsonFile::read(path).document.object().value(QStringLiteral("kept")).toBool(), true);
        // Hidden files are listed too, so a temporary copy under a dotted name would also be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("store.json") });
    }

    // Every byte was taken, then the rename that puts the copy in place is
    // refused (a folder took the file's place meanwhile): the write fails,
    // says why in French, and leaves no copy beside.
    void aWriteWhoseRenameIsRefusedAtItsCommitFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        writeTestFile(path, R"({"kept":true})");
        QString error;
        const bool written = WholeFileWrite::write(
            path,
            [&path](QFileDevice &file) {
                // Runs before the commit. The path becomes a folder with another folder in it,
                // which a rename of a plain file cannot replace.
                if (!QFile::remove(path) || !QDir().mkpath(path + QStringLiteral("/inside")))
                    return false;
                // The text is 14 bytes long, so a shorter count means that bytes were not taken.
                // The callback must succeed here, or the write would fail before its rename.
                return file.write(R"({"kept":false})") == 14;
            },
            &error);
        QVERIFY2(!written, "a commit that did not put the file in place is no write");
        QVERIFY(!error.isEmpty());
        // The system's own message would be of the kind "Is a directory"; that English word must
        // not reach the reader.
        QVERIFY2(!error.contains(QStringLiteral("directory"), Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(QFileInfo(path).isDir());
        // The one entry left is the folder made by the callback.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("store.json") });
    }

    // Each move frees the path, so a second damaged file can take the same name. Two moves in
    // quick succession must still give two names, or the second copy would replace the first.
    void moveAsideKeepsEveryCopy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.json"));
        writeTestFile(path, "first");
        const QString first = JsonFile::moveAside(path);
        writeTestFile(path, "second");
        const QString second = JsonFile::moveAside(path);
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("x.json.corrupt-*")}, QDir::Files).size(), 2);
        // With nothing left at the path there is nothing to move, and the answer is an empty name.
        QCOMPARE(JsonFile::moveAside(path), QString());
    }

    void referenceDates_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("reference") << 0.0 << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // 60.5 seconds are one minute and 500 milliseconds: the fraction must survive both ways.
        QTest::newRow("fraction") << 60.5 << QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), Qt::UTC);
        QTest::newRow("before") << -86400.0 << QDateTime(QDate(2000, 12, 31), QTime(0, 0), Qt::UTC);
    }

    void referenceDates()
    {
        QFETCH(double, seconds);
        QFETCH(QDateTime, date);
        QCOMPARE(JsonFile::dateFromReferenceSeconds(seconds), date);
        QCOMPARE(JsonFile::secondsSinceReferenceDate(date), seconds);
    }

    void nonFiniteOrHugeSecondsNeverOverflow()
    {
        // None of these three values fits a 64-bit count of milliseconds, and C++ leaves such a
        // conversion undefined. Only a valid date is asked for, not a particular one.
        QVERIFY(JsonFile::dateFromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()).isValid());
        QVERIFY(JsonFile::dateFromReferenceSeconds(std::numeric_limits<double>::infinity()).isValid());
        QVERIFY(JsonFile::dateFromReferenceSeconds(1.0e300).isValid());
    }

    void pathsStayInsideTheirFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("inside");
        QTest::newRow("child") << "a.json" << true;
        QTest::newRow("nested") << "x/a.json" << true;
        QTest::newRow("parent") << "../a.json" << false;
        // Goes down one folder and up two, ending at /tmp/lirabel/a.json.
        QTest::newRow("sneaky") << "x/../../a.json" << false;
        QTest::newRow("itself") << "." << false;
        // Resolves to /tmp/lirabel/Positions2/a.json, which begins with the folder's text:
        // comparing beginnings without the separating slash would let it in.
        QTest::newRow("sibling prefix") << "../Positions2/a.json" << false;
    }

    void pathsStayInsideTheirFolder()
    {
        QFETCH(QString, relative);
        QFETCH(bool, inside);
        const QString folder = QStringLiteral("/tmp/lirabel/Positions");
        QCOMPARE(StoragePaths::isInside(folder, folder + QLatin1Char('/') + relative), inside);
    }

    // Formats and keys become file names: only the whole text counts, so a
    // final line break is refused like any other character.
    void namesAreCheckedWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("format");
        QTest::addColumn<bool>("key");
        QTest::newRow("format") << "PDF" << true << true;
        QTest::newRow("key with dash") << "EPUB-3" << false << true;
        // In a regular expression "$" also matches just before a final line break, so a pattern
        // anchored that way would accept this name.
        QTest::newRow("final line break") << "PDF\n" << false << false;
        QTest::newRow("first line break") << "\nPDF" << false << false;
        QTest::newRow("line break inside") << "PDF\nX" << false << false;
        QTest::newRow("carriage return") << "PDF\r\n" << false << false;
        QTest::newRow("path") << "../PDF" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("longest format") << QString(16, u'A') << true << true;
        // Sixteen letters are the most a format may have; a key may be longer, and may hold a
        // dash.
        QTest::newRow("format too long") << QString(17, u'A') << false << true;
    }
    void namesAreCheckedWhole()
    {
        QFETCH(QString, name);
        QFETCH(bool, format);
        QFETCH(bool, key);
        QCOMPARE(StoragePaths::isSafeFormatName(name), format);
        QCOMPARE(StoragePaths::isSafeKeyName(name), key);
    }
};
LIRABEL_TEST(JsonFileTests);

#include "tst_JsonFile.moc"
