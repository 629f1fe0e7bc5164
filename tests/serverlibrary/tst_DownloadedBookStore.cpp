/*
 * Checks how DownloadedBookStore keeps a JSON catalogue of downloads in step with the book files
 * on disk, and how it keeps books of different libraries apart. Tests put book files, and
 * sometimes a hand-made catalogue, into two folders, build a store over them, then compare its
 * list with what the disk holds. Whatever a test wants loaded has to be written before
 * makeStore(), because the list is examined straight after construction. Building a second store
 * over the same folders plays the part of a restart.
 */
#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A file that can't be opened gives the same empty result as an empty file, so a comparison with
// known bytes also proves that the file exists.
QByteArray readStored(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a catalogue entry as raw JSON, without going through the store. With the byte count it
// has six keys, the number the tests expect of a saved entry that has no source.
QJsonObject entry(qint64 id, const QString &format, double date, bool withByteCount = true)
{
    QJsonObject object{{"id", double(id)}, {"title", QStringLiteral("Livre %1").arg(id)},
                       {"authors", QJsonArray{"A"}}, {"format", format}, {"downloadedOn", date}};
    // Leaving this key out is how a test gets an entry that is valid JSON but can't be decoded.
    if (withByteCount)
        object.insert("byteCount", 10);
    return object;
}

// The title follows the same "Livre N" pattern as entry(), which the adoption tests rely on when
// titles are matched. With no sizes given, the server's size for a format is unknown.
LibraryBook storedServerBook(qint64 id, const QStringList &formats, QMap<QString, qint64> sizes = {})
{
    LibraryBook book;
    book.id = id;
    book.title = QStringLiteral("Livre %1").arg(id);
    book.authors = {QStringLiteral("Auteur")};
    book.formats = formats;
    book.formatSizes = sizes;
    return book;
}

} // namespace

// Qt Test runs the private slots by name: init() and cleanup() surround each test, once per data
// row, and a slot ending in _data supplies the rows for the slot it is named after.
class DownloadedBookStoreTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Both folders are set in init(), and the helpers below read them at each call, so they can't
    // be used before it has run.
    QString booksDir;
    QString storeDir;

    QString catalog() const { return QDir(storeDir).filePath("catalog.json"); }
    void writeCatalog(const QJsonArray &array)
    {
        // Written past the store, so a test can plant content that the store itself would not
        // produce.
        writeTestFile(catalog(), QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    void writeBookFile(const QString &name, const QByteArray &bytes = "data")
    {
        writeTestFile(QDir(booksDir).filePath(name), bytes);
    }
    // Each call builds an independent store that has to read its state from disk, so a later call
    // shows what was really persisted.
    std::unique_ptr<DownloadedBookStore> makeStore()
    {
        return std::make_unique<DownloadedBookStore>(BookFileStore(booksDir), storeDir);
    }

private slots:
    void init()
    {
        // The environment has to exist before the two paths are asked of it.
        env = std::make_unique<TestEnvironment>();
        booksDir = env->path("Books");
        storeDir = env->path("Downloaded");
    }
    // Stores are local to the test functions, so they are already destroyed when the environment
    // goes away.
    void cleanup() { env.reset(); }

    void loadDropsEntriesWithoutFileAndSortsNewestFirst()
    {
        writeBookFile("1.pdf");
        writeBookFile("3.epub");
        // Book 2 has the newest date but no file, so it is dropped. The remaining dates, 200 and
        // 100, put book 3 before book 1, although the catalogue lists them the other way round.
        writeCatalog({entry(1, "PDF", 100), entry(2, "PDF", 300), entry(3, "epub", 200)});
        auto store = makeStore();
        QCOMPARE(store->books().size(), 2);
        QCOMPARE(store->books().at(0).id, 3);
        // A lower-case format read from the catalogue stays as written and still finds its file.
        QCOMPARE(store->books().at(0).format, QStringLiteral("epub"));
        QCOMPARE(store->books().at(1).id, 1);
        // No save() was called: loading itself writes the shortened list back to the catalogue.
        const QJsonArray saved = QJsonDocument::fromJson(readStored(catalog())).array();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0).toObject().keys().size(), 6);
    }

    void undecodableCatalogReadsEmptyAndIsMovedAsideBeforeSave()
    {
        // The book's file is present, so the empty list below can't be put down to a missing file.
        writeBookFile("1.pdf");
        const QJsonArray broken{entry(1, "PDF", 100, false)};
        writeCatalog(broken);
        const QByteArray original = readStored(catalog());
        auto store = makeStore();
        QVERIFY(store->books().isEmpty());
        QCOMPARE(readStored(catalog()), original); // left alone at load time

        // The first change after a failed load moves the unreadable catalogue aside, byte for
        // byte, and starts a new one holding just book 5. The book has no file here, which
        // record() accepts.
        store->record(storedServerBook(5, {"PDF"}), "pdf");
        const QStringList aside = QDir(storeDir).entryList({"catalog.json.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readStored(QDir(storeDir).filePath(aside.first())), original);
        QCOMPARE(QJsonDocument::fromJson(readStored(catalog())).array().size(), 1);
    }

    void recordReplacesEarlierEntryAtFront()
    {
        writeBookFile("1.pdf", "12345");
        writeBookFile("1.epub", "1234567");
        auto store = makeStore();
        QSignalSpy changed(store.get(), &DownloadedBookStore::booksChanged);
        // The format is given in lower case, yet it finds the size stored under "TXT".
        store->record(storedServerBook(2, {"TXT"}, {{"TXT", 77}}), "txt");
        store->record(storedServerBook(1, {"PDF"}), "pdf");
        // Same identifier as the line before, so the PDF entry is replaced. Two entries remain,
        // with book 1 in front and its size now 7, the length of 1.epub, instead of the 5 bytes of
        // 1.pdf.
        store->record(storedServerBook(1, {"EPUB"}), "epub");
        QCOMPARE(store->books().size(), 2);
        QCOMPARE(store->books().at(0).id, 1);
        QCOMPARE(store->books().at(0).format, QStringLiteral("EPUB"));
        QCOMPARE(store->books().at(0).byteCount, 7); // measured on disk
        QCOMPARE(store->books().at(1).byteCount, 77); // missing file: the server's size
        // Three calls give at least four signals, so a listener can't count on one signal per
        // record().
        QVERIFY(changed.count() >= 4);

        // With neither a file to measure nor a size from the server, the byte count is 0.
        store->record(storedServerBook(9, {"MOBI"}), "MOBI");
        QCOMPARE(store->books().at(0).byteCount, 0);

        auto reread = makeStore();
        QCOMPARE(reread->books().size(), 1); // the MOBI and TXT entries have no file
    }

    void removeDeletesFileAndEntryUnknownChangesNothing()
    {
        writeBookFile("4.pdf");
        auto store = makeStore();
        store->record(storedServerBook(4, {"PDF"}), "PDF");
        // The snapshot and the spy come after record(), so they show the effect of remove() alone.
        const QByteArray before = readStored(catalog());
        QSignalSpy changed(store.get(), &DownloadedBookStore::booksChanged);
        store->remove(99);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(readStored(catalog()), before);
        store->remove(4);
        QVERIFY(store->books().isEmpty());
        QVERIFY(!QFile::exists(QDir(booksDir).filePath("4.pdf")));
        QCOMPARE(QJsonDocument::fromJson(readStored(catalog())).array().size(), 0);
    }

    void adoptionTakesFirstExistingReadableFormat_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("recorded");
        // Both files exist in either row, so the order of the book's formats alone decides which
        // one is recorded.
        QTest::newRow("epub first") << QStringList{"EPUB", "PDF"} << "EPUB";
        QTest::newRow("pdf first") << QStringList{"PDF", "EPUB"} << "PDF";
    }
    void adoptionTakesFirstExistingReadableFormat()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, recorded);
        writeBookFile("12.pdf");
        writeBookFile("12.epub");
        auto store = makeStore();
        // Book 13 has no file on disk and must not get an entry.
        store->adoptExistingFiles({storedServerBook(12, formats), storedServerBook(13, {"PDF"})});
        QCOMPARE(store->books().size(), 1);
        QCOMPARE(store->books().first().format, recorded);
    }

    void adoptionSkipsBooksAlreadyRecorded()
    {
        writeBookFile("12.pdf");
        writeBookFile("12.epub");
        auto store = makeStore();
        store->record(storedServerBook(12, {"PDF"}), "PDF");
        // EPUB comes first and its file exists, so a new adoption would choose it. The recorded
        // PDF stays because the identifier already has an entry.
        store->adoptExistingFiles({storedServerBook(12, {"EPUB", "PDF"})});
        QCOMPARE(store->books().size(), 1);
        QCOMPARE(store->books().first().format, QStringLiteral("PDF"));
    }

    // The catalogue reads both forms: entries written before sources were
    // kept (no "server") and entries naming their server and library; a
    // source is written only when known, so earlier readers still read it.
    void catalogueReadsEntriesWithAndWithoutSource()
    {
        const LibrarySource second { "http://127.0.0.1:8080", "Seconde" };
        writeBookFile("3.pdf", "ancien");
        // Same identifier and format as 3.pdf, but the source gives it a path of its own, so
        // neither file overwrites the other.
        writeTestFile(BookFileStore(booksDir).forSource(second).fileURL(3, "PDF"), "second");
        QJsonObject sourced = entry(3, "PDF", 200);
        sourced.insert("server", second.server);
        sourced.insert("library", second.library);
        writeCatalog({ entry(3, "PDF", 100), sourced });
        auto store = makeStore();
        QCOMPARE(store->books().size(), 2);
        // Without a source, the question is about the entry that has none, not about the
        // identifier in any library.
        QVERIFY(store->contains(3));
        QVERIFY(store->contains(3, second));
        // The server is the same and the library differs: both parts must match.
        QVERIFY(!store->contains(3, { "http://127.0.0.1:8080", "Principale" }));
        QCOMPARE(readStored(*store->fileURL(3)), "ancien");
        QCOMPARE(readStored(*store->fileURL(3, second)), "second");
        // The sourced entry comes first because its date, 200, is newer than 100.
        QCOMPARE(store->libraryBooks().first().source, second);

        store->save();
        const QJsonArray saved = QJsonDocument::fromJson(readStored(catalog())).array();
        QCOMPARE(saved.at(0).toObject().value("library").toString(), "Seconde");
        // Six keys means that neither "server" nor "library" was added to the entry without a
        // source.
        QCOMPARE(saved.at(1).toObject().keys().size(), 6);
    }

    void aMalformedSourceMakesTheCatalogueUndecodable_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        // A source is either absent or complete: a server of the wrong type, or one half without
        // the other, makes the catalogue unreadable.
        QTest::newRow("server not text") << QJsonObject { { "server", 3 }, { "library", "x" } };
        QTest::newRow("library without server") << QJsonObject { { "library", "x" } };
        QTest::newRow("server without library") << QJsonObject { { "server", "http://h:80" } };
    }
    void aMalformedSourceMakesTheCatalogueUndecodable()
    {
        QFETCH(QJsonObject, extra);
        writeBookFile("3.pdf");
        QJsonObject bad = entry(3, "PDF", 100);
        // The extra keys go onto an otherwise valid entry, so the source is its one defect.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            bad.insert(it.key(), it.value());
        writeCatalog({ bad });
        const QByteArray original = readStored(catalog());
        auto store = makeStore();
        QVERIFY(store->books().isEmpty());
        QCOMPARE(readStored(catalog()), original);
    }

    // Two libraries with overlapping identifiers: each entry and file stays
    // its own library's.
    void sameIdentifierFromTwoLibrariesStaysApart()
    {
        const LibrarySource first { "http://127.0.0.1:8080", "Principale" };
        const LibrarySource second { "http://127.0.0.1:8080", "Seconde" };
        const BookFileStore files(booksDir);
        files.forSource(first).write("premier", 1, "PDF");
        files.forSource(second).write("second", 1, "TXT");
        auto store = makeStore();
        store->record(storedServerBook(1, { "PDF" }), "PDF", first);
        store->record(storedServerBook(1, { "TXT" }), "TXT", second);
        QCOMPARE(store->books().size(), 2);
        // Two entries have identifier 1, but both belong to a library, so a query without a source
        // finds neither.
        QVERIFY(!store->contains(1));
        QCOMPARE(readStored(*store->fileURL(1, first)), "premier");
        QCOMPARE(readStored(*store->fileURL(1, second)), "second");
        QVERIFY(store->fileURL(1, first) != store->fileURL(1, second));

        // Removal needs the same source as the recording; the other library's entry and file
        // remain.
        store->remove(1, first);
        QVERIFY(!store->contains(1, first));
        QCOMPARE(readStored(*store->fileURL(1, second)), "second");
        QCOMPARE(makeStore()->books().size(), 1);
    }

    // An entry kept from before sources were recorded is taken by the first
    // library whose book of that identifier has its title and format; its file
    // moves into that library's folder. Any other library leaves it alone.
    void adoptionClaimsAnEarlierDownloadOnlyForTheSameBook_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<bool>("claimed");
        // The entry is a PDF and the book lists PDF second: any position in the list is enough for
        // a claim.
        QTest::newRow("same book") << "Livre 3" << QStringList { "EPUB", "PDF" } << true;
        QTest::newRow("another title") << "Autre livre" << QStringList { "PDF" } << false;
        QTest::newRow("without that format") << "Livre 3" << QStringList { "EPUB" } << false;
    }
    void adoptionClaimsAnEarlierDownloadOnlyForTheSameBook()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, formats);
        QFETCH(bool, claimed);
        const LibrarySource source { "http://127.0.0.1:8080", "Seconde" };
        writeBookFile("3.pdf", "ancien");
        writeCatalog({ entry(3, "PDF", 100) });
        auto store = makeStore();
        LibraryBook book = storedServerBook(3, formats);
        book.title = title;
        store->adoptExistingFiles({ book }, source);
        // A claim changes the existing entry and adds no second one.
        QCOMPARE(store->books().size(), 1);
        QCOMPARE(store->contains(3, source), claimed);
        QCOMPARE(store->contains(3), !claimed);
        // Exactly one of the two paths exists afterwards: the library's own after a claim, the old
        // one otherwise.
        const QString moved = BookFileStore(booksDir).forSource(source).fileURL(3, "PDF");
        QCOMPARE(QFile::exists(moved), claimed);
        QCOMPARE(QFile::exists(QDir(booksDir).filePath("3.pdf")), !claimed);
        // Nothing is lost: the file opens from the entry either way, now and after a reload.
        const auto reread = makeStore();
        // An empty LibrarySource addresses the entry that was left without a source.
        QCOMPARE(readStored(*reread->fileURL(3, claimed ? source : LibrarySource {})), "ancien");
    }

    void libraryBooksMapEntries()
    {
        writeBookFile("12.pdf", QByteArray(1000, 'x'));
        auto store = makeStore();
        store->record(storedServerBook(12, {"PDF"}), "PDF");
        const QList<LibraryBook> books = store->libraryBooks();
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first().id, 12);
        QCOMPARE(books.first().formats, QStringList{"PDF"});
        // The book came without sizes, so 1000 was measured from the file on disk.
        QCOMPARE(books.first().formatSizes.value("PDF"), 1000);
        QCOMPARE(books.first().addedOn, store->books().first().downloadedOn);
        QVERIFY(store->fileURL(12).has_value());
        // An unknown identifier gives an empty optional, so callers have to test it before
        // dereferencing.
        QVERIFY(!store->fileURL(13).has_value());
    }
};
LIRABEL_TEST(DownloadedBookStoreTests);

#include "tst_DownloadedBookStore.moc"
