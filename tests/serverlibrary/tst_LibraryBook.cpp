/*
 * Checks how a LibraryBook is filled from a Calibre record, a downloaded entry or a local file,
 * and what it then derives from its list of formats. The conversions treat the spelling of a
 * format differently, and since sizes are looked up by that spelling, the tests compare the format
 * list and the size map together. The remaining tests cover optional values, equality and hashing.
 */
#include "CalibreKit/CalibreBook.h"
#include "LirabelUI/library/DownloadedBook.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LocalBook.h"
#include "tests/support/TestRegistry.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// The identifier is passed separately because it isn't part of the JSON. Text that fails to parse
// becomes an empty object, so a typo in a test shows up as missing fields, not as a parse error.
CalibreKit::CalibreBook calibreBookFromJson(const char *json, qint64 id = 7)
{
    return CalibreKit::CalibreBook::fromJson(QJsonDocument::fromJson(json).object(), id);
}

// Everything but the identifier and the formats keeps its default, so the results depend on the
// formats alone.
LibraryBook bookWithFormats(const QStringList &formats)
{
    LibraryBook book;
    book.id = 3;
    book.formats = formats;
    return book;
}

} // namespace

class LibraryBookTests : public QObject
{
    Q_OBJECT
private slots:
    void fromCalibreCarriesMetadata()
    {
        const auto calibre = calibreBookFromJson(R"({
            "title": "Les Misérables", "authors": ["Victor Hugo", "Anon"],
            "series": "Romans", "series_index": 2.5, "tags": ["classique"], "rating": 3.5,
            "comments": "<p>x</p>", "publisher": "Hetzel", "languages": ["fra"],
            "identifiers": {"isbn": "123"}, "formats": ["EPUB", "PDF"],
            "format_metadata": {"pdf": {"size": 1000}, "epub": {}},
            "pubdate": "0101-01-01T00:00:00+00:00", "timestamp": "2024-05-01T10:00:00+00:00"})");
        // The size arrives under "pdf" while the format list says "PDF"; the book stores it under
        // the spelling of the list.
        const LibraryBook book(calibre);
        QCOMPARE(book.id, 7);
        QCOMPARE(book.origin, LibraryBook::Origin::calibre);
        QCOMPARE(book.title, QStringLiteral("Les Misérables"));
        QCOMPARE(book.authorLine(), QStringLiteral("Victor Hugo, Anon"));
        QCOMPARE(book.series, QStringLiteral("Romans"));
        QCOMPARE(book.seriesIndex, 2.5);
        QCOMPARE(book.starsOutOfFive, 3.5);
        QCOMPARE(book.formats, (QStringList{"EPUB", "PDF"}));
        // Only formats with a known size get an entry.
        QCOMPARE(book.formatSizes, (QMap<QString, qint64>{{"PDF", 1000}}));
        // Calibre's placeholder for a missing date (a year below 1000) gives no date.
        QVERIFY(!book.publishedOn);
        QCOMPARE(book.addedOn, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        QVERIFY(!book.isLocal());
    }

    void ratingZeroIsNotAbsent()
    {
        // A rating of 0 is a value and a missing key is none, so code has to test for presence
        // before it reads the number.
        QCOMPARE(LibraryBook(calibreBookFromJson(R"({"rating": 0})")).starsOutOfFive, 0.0);
        QVERIFY(!LibraryBook(calibreBookFromJson(R"({"title": "x"})")).starsOutOfFive);
    }

    void formatRules_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QStringList>("readable");
        QTest::addColumn<bool>("audiobook");
        QTest::addColumn<bool>("needsConversion");
        QTest::newRow("lower-case kept") << QStringList{"epub"} << QStringList{"epub"} << false << false;
        // One readable format is enough to make conversion unnecessary: MOBI is left out and PDF
        // remains.
        QTest::newRow("mobi then pdf") << QStringList{"MOBI", "PDF"} << QStringList{"PDF"} << false << false;
        QTest::newRow("nothing readable") << QStringList{"MOBI", "AZW3"} << QStringList{} << false << true;
        // Having nothing readable doesn't by itself mean conversion: with no formats there is
        // nothing to convert, and an audiobook is exempt too.
        QTest::newRow("no formats") << QStringList{} << QStringList{} << false << false;
        QTest::newRow("audiobook") << QStringList{"audiobook"} << QStringList{} << true << false;
        // Order, spelling and repeats pass through unchanged, so callers can't treat the result as
        // a set.
        QTest::newRow("duplicates kept") << QStringList{"PDF", "txt", "PDF"} << QStringList{"PDF", "txt", "PDF"} << false << false;
    }
    void formatRules()
    {
        QFETCH(QStringList, formats);
        QFETCH(QStringList, readable);
        QFETCH(bool, audiobook);
        QFETCH(bool, needsConversion);
        const LibraryBook book = bookWithFormats(formats);
        QCOMPARE(book.readableFormats(), readable);
        QCOMPARE(book.isAudiobook(), audiobook);
        QCOMPARE(book.needsConversion(), needsConversion);
    }

    void equalityCoversMetadataIdentityDoesNot()
    {
        LibraryBook a = bookWithFormats({"PDF"});
        LibraryBook b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Changing the tags alone must alter both equality and the hash, while the identifier
        // still says it is the same book. Code that looks for a book has to compare identifiers,
        // not whole objects.
        b.tags = {"x"};
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
        QCOMPARE(a.id, b.id);
    }

    void fromDownloadedKeepsRecordedFormat()
    {
        DownloadedBook record;
        record.id = 12;
        record.title = QStringLiteral("T");
        // The lower-case spelling is kept in the format list and as the key of the size map, so a
        // lookup under "PDF" would miss the 1000 bytes.
        record.format = QStringLiteral("pdf");
        record.byteCount = 1000;
        record.downloadedOn = QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC);
        const LibraryBook book(record);
        QCOMPARE(book.origin, LibraryBook::Origin::calibre);
        QCOMPARE(book.formats, QStringList{"pdf"});
        QCOMPARE(book.formatSizes, (QMap<QString, qint64>{{"pdf", 1000}}));
        QCOMPARE(book.addedOn, record.downloadedOn);
        QVERIFY(!book.publishedOn);
        QVERIFY(book.authorLine().isEmpty());
    }

    void fromLocalUpperCasesFormat()
    {
        LocalBook local;
        local.id = -3;
        local.title = QStringLiteral("Notes");
        // Unlike a downloaded entry, a local book has its format turned to upper case, in the list
        // and in the size map alike: "pdf" with 42 bytes becomes "PDF" with 42.
        local.format = QStringLiteral("pdf");
        local.byteCount = 42;
        local.addedOn = QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
        const LibraryBook book(local);
        QVERIFY(book.isLocal());
        // The negative identifier is carried over unchanged.
        QCOMPARE(book.id, -3);
        QCOMPARE(book.formats, QStringList{"PDF"});
        QCOMPARE(book.formatSizes, (QMap<QString, qint64>{{"PDF", 42}}));
        QCOMPARE(book.addedOn, local.addedOn);
        QVERIFY(book.tags.isEmpty() && !book.series && !book.publishedOn);
    }
};
LIRABEL_TEST(LibraryBookTests);

#include "tst_LibraryBook.moc"
