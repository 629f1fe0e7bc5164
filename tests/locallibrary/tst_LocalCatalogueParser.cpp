/*
 * Holds LocalCatalogueParser against Qt's JSON reader, then checks how LocalLibraryStore uses it.
 * The parser may decline a catalogue by returning nothing, but whatever it does accept must equal
 * what the JSON reader decodes. The first tests feed it handwritten, edited, large and random
 * catalogues directly. The later ones write catalog.json first and then make a store on it, to see
 * the fallback to the JSON reader, the setting aside of undecodable files, the moment the file is
 * read and the order of the books.
 */
#include "LirabelUI/library/LocalCatalogueParser.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// What the JSON reader makes of a catalogue, as the store decoded it before
// it had a reader of its own: every element a complete record, or nothing.
std::optional<QList<LocalBook>> decodeWithJsonReader(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<LocalBook> books;
    // One bad element rejects the whole catalogue; a partial list is never returned, so a damaged
    // record cannot vanish unnoticed.
    for (const QJsonValue &value : document.array()) {
        const auto book = value.isObject() ? LocalBook::fromJson(value.toObject()) : std::nullopt;
        if (!book)
            return std::nullopt;
        books.append(*book);
    }
    return books;
}

QByteArray written(const QList<LocalBook> &books, QJsonDocument::JsonFormat format = QJsonDocument::Compact)
{
    // Goes through LocalBook::toJson, so these bytes have the shape of real records, with the
    // quoting left to Qt.
    QJsonArray array;
    for (const LocalBook &book : books)
        array.append(book.toJson());
    return QJsonDocument(array).toJson(format);
}

// A complete record as raw text, so that edits can break it in ways QJsonDocument would never
// write.
const QByteArray record = R"({"id":-1,"title":"T","authors":["A"],"format":"PDF","fileName":"1.pdf",)"
                          R"("byteCount":9,"contentHash":"h","addedOn":720000000.5})";

// One record with its text changed.
QByteArray edited(const char *from, const char *to)
{
    // Works on a copy, so record stays intact. Every occurrence is replaced, and a text that is
    // not found changes nothing, so the pattern must match exactly once: "-1," hits the id alone.
    QByteArray text = record;
    return text.replace(from, to);
}

} // namespace

// The on-device catalogue's own reader: it must read exactly what the JSON
// reader reads, and leave to it everything outside the shape the store writes.
class LocalCatalogueParserTests : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheJsonReader_data()
    {
        // readsItself tells whether the parser must decode the bytes or decline them; declining is
        // right even for valid JSON outside its shape.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readsItself");
        const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // The first record mixes quotes, a backslash, a tab, accents and an emoji; the second has
        // an empty title, author list and hash, and a date with a stray millisecond.
        QTest::newRow("written by the store")
            << written({ LocalBook(-2, "Les « Misérables » \"bis\" \\ / é 😀\t", { "Zoë Ångström", "日本語" },
                             "EPUB", "2.epub", 12345, QString(64, 'a'), date),
                   LocalBook(-1, "", {}, "PDF", "1.pdf", 0, "", date.addMSecs(1)) })
            << true;
        QTest::newRow("indented") << written(
            { LocalBook(-1, "T", { "A" }, "PDF", "1.pdf", 1, "h", date) }, QJsonDocument::Indented)
                                  << true;
        // An empty catalogue is an accepted empty list, which is not the same as being declined.
        QTest::newRow("empty") << QByteArray(" [ ]\n") << true;
        QTest::newRow("keys in another order")
            << QByteArray(R"([{"addedOn":1e3,"title":"T","authors":[],"format":"pdf","fileName":"1.pdf",)"
                          R"("id":-3,"byteCount":1,"contentHash":"h"}])")
            << true;
        QTest::newRow("two records") << "[" + record + " , " + edited("-1", "-2") + "]" << true;
        // -1.25E-2 is -0.0125: a sign, a fraction, a capital E and a negative exponent in one
        // number.
        QTest::newRow("negative date") << "[" + edited("720000000.5", "-1.25E-2") + "]" << true;
        // Left to the JSON reader, which reads them or not.
        QTest::newRow("unicode escape") << "[" + edited("\"T\"", R"("\u00e9t\u00E9")") + "]" << false;
        QTest::newRow("unknown escape") << "[" + edited("\"T\"", R"("\x")") + "]" << false;
        QTest::newRow("raw control character") << "[" + edited("\"T\"", "\"a\x01z\"") + "]" << false;
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF[" + record + "]" << false;
        // The unknown key holds a nested array and object, so it could not be passed over as a
        // simple value.
        QTest::newRow("unknown key") << "[" + edited("\"id\"", "\"extra\":[1,{}],\"id\"") + "]" << false;
        QTest::newRow("duplicate key") << "[" + edited("\"id\":-1", "\"id\":-1,\"id\":-5") + "]" << false;
        QTest::newRow("whole number written as a fraction") << "[" + edited("-1,", "-1.0,") + "]" << false;
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold exactly.
        QTest::newRow("id past 2^53") << "[" + edited("-1,", "9007199254740993,") + "]" << false;
        // The largest double is about 1.8e308, so 1e400 has no finite value.
        QTest::newRow("date too large") << "[" + edited("720000000.5", "1e400") + "]" << false;
        QTest::newRow("bare fraction point") << "[" + edited("720000000.5", "720000000.") + "]" << false;
        QTest::newRow("missing key") << "[" + edited(R"("byteCount":9,)", "") + "]" << false;
        QTest::newRow("string id") << "[" + edited("-1,", "\"-1\",") + "]" << false;
        QTest::newRow("author not a string") << "[" + edited("[\"A\"]", "[1]") + "]" << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
        // C0 AF is a two-byte spelling of "/", which UTF-8 allows only as one byte. In the next
        // rows ED A0 80 encodes the surrogate U+D800, and C3 opens a two-byte character but is
        // followed by the closing quote.
        QTest::newRow("overlong UTF-8") << "[" + edited("\"T\"", "\"\xC0\xAF\"") + "]" << false;
        QTest::newRow("UTF-8 surrogate") << "[" + edited("\"T\"", "\"\xED\xA0\x80\"") + "]" << false;
        QTest::newRow("cut UTF-8") << "[" + edited("\"T\"", "\"\xC3\"") + "]" << false;
        QTest::newRow("trailing comma") << "[" + record + ",]" << false;
        QTest::newRow("garbage after") << "[" + record + "] x" << false;
        QTest::newRow("cut short") << "[" + record.left(40) << false;
        QTest::newRow("object, not array") << record << false;
        // A large catalogue is read in parts: each is checked as a whole is.
        QList<LocalBook> many;
        // Each title contains },{ and a quote, the very look of a border between records, so
        // cutting the text into parts must not be misled by what stands inside a string.
        for (int i = 1; i <= 4000; ++i)
            many.append(
                LocalBook(-i, QStringLiteral("Livre },{\"%1\"").arg(i), { "A" }, i % 2 ? "PDF" : "EPUB",
                    QStringLiteral("%1.pdf").arg(i), i, QString(64, 'a'), date.addSecs(i)));
        const QByteArray large = written(many);
        QTest::newRow("thousands of records") << large << true;
        QTest::newRow("thousands of records, indented") << written(many, QJsonDocument::Indented) << true;
        QByteArray unknownKeyAtTheEnd = large;
        // Only the last record is changed, so a fault in the final part has to turn down
        // everything read before it.
        unknownKeyAtTheEnd.insert(unknownKeyAtTheEnd.lastIndexOf("\"id\""), "\"extra\":{},");
        QTest::newRow("thousands of records, the last with an unknown key") << unknownKeyAtTheEnd << false;
        QByteArray objectInTheMiddle = large;
        // Searching from half the size puts the fault in a middle record. The inserted text has a
        // },{ outside any string, which could pass for a border between records, but a bare object
        // where a key belongs is not valid JSON.
        objectInTheMiddle.insert(
            objectInTheMiddle.indexOf("\"id\"", large.size() / 2), "\"x\":{\"y\":1},{\"z\":2},");
        QTest::newRow("thousands of records, an object in the middle") << objectInTheMiddle << false;
        // The closing bracket is cut off and put back after a comma.
        QTest::newRow("thousands of records, a trailing comma") << large.chopped(1) + ",]" << false;
    }

    void agreesWithTheJsonReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readsItself);
        // When the parser accepts, value() on the JSON reader's result throws if that reader
        // refused the same bytes, so accepting too much fails as surely as decoding wrongly.
        const std::optional<QList<LocalBook>> own = LocalCatalogueParser::parse(bytes);
        QCOMPARE(own.has_value(), readsItself);
        if (own)
            QCOMPARE(*own, decodeWithJsonReader(bytes).value());
    }

    // Random titles, authors and dates, written as the store writes them.
    void readsEveryCatalogueTheStoreWrites()
    {
        // The fixed seed gives the same catalogue on every run, so a failure can be repeated.
        QRandomGenerator random(20);
        // Mixes characters JSON must escape with ones taking one to four bytes in UTF-8, and the
        // noncharacter U+FFFE.
        const QList<char32_t> alphabet { U'a', U'Z', U' ', U'"', U'\\', U'/', U'\n', U'\t', U'\x7f', U'é',
            U'œ', U'«', U'€', U'日', U'\U0001F600', U'\uFFFE' };
        const auto text = [&] {
            // Lengths run from 0 to 11, so empty titles, authors and file names occur too.
            QString result;
            for (int i = random.bounded(12); i > 0; --i)
                result += QString::fromUcs4(&alphabet[random.bounded(int(alphabet.size()))], 1);
            return result;
        };
        QList<LocalBook> books;
        for (int i = 1; i <= 500; ++i) {
            // Up to 1e9 seconds either side of 1970, so about half the dates are negative.
            const double seconds = (random.generateDouble() - 0.5) * 2e9;
            // The random part is a multiple of 8192 and i stays at or below 500, so no two ids are
            // equal. The largest is near 2^43, well within what a double holds exactly.
            books.append(LocalBook(-qint64(random.bounded(1u << 30)) * 8192 - i, text(), { text(), text() },
                random.bounded(2) ? "PDF" : "AUDIOBOOK", text(), qint64(random.bounded(1u << 31)) * 1024,
                text(), QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC)));
        }
        const QByteArray bytes = written(books);
        const std::optional<QList<LocalBook>> own = LocalCatalogueParser::parse(bytes);
        QVERIFY(own.has_value());
        QCOMPARE(*own, decodeWithJsonReader(bytes).value());
    }

    // Through the store: what its own reader leaves is still read, or kept aside.
    void theStoreReadsWhatItsReaderLeaves_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The number of books the store must show; 0 stands for a catalogue that neither reader
        // can decode.
        QTest::addColumn<int>("count");
        QTest::newRow("unicode escape") << "[" + edited("\"T\"", R"("\u00e9")") + "]" << 1;
        QTest::newRow("duplicate key, the last wins")
            << "[" + edited("\"id\":-1", "\"id\":-1,\"id\":-5") + "]" << 1;
        QTest::newRow("missing key") << "[" + edited(R"("byteCount":9,)", "") + "]" << 0;
        QTest::newRow("garbage after") << "[" + record + "] x" << 0;
    }

    void theStoreReadsWhatItsReaderLeaves()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        TestEnvironment env;
        const QString root = env.path(QStringLiteral("LocalLibrary"));
        // Written before the store is made, since the store takes the catalogue it finds at its
        // creation.
        writeTestFile(QDir(root).filePath("catalog.json"), bytes);
        LocalLibraryStore store(root, nullptr, env.path(QStringLiteral("Positions")));
        QCOMPARE(store.books().size(), count);
        if (count > 0)
            QCOMPARE(store.books(), decodeWithJsonReader(bytes).value());
        // A catalogue that does not decode is kept aside before the next save.
        QVERIFY(store.save());
        // The name of the file set aside ends in a varying part, hence the pattern.
        const QStringList aside = QDir(root).entryList({ "catalog.json.corrupt-*" }, QDir::Files);
        // A readable catalogue must not be set aside just because the store's own reader declined
        // it.
        QCOMPARE(aside.size(), count > 0 ? 0 : 1);
    }

    // The catalogue is decoded on a worker, but it is the one on disk when
    // the store was made; a reload reads the file again.
    void theStoreHoldsTheCatalogueOfItsCreation()
    {
        TestEnvironment env;
        const QString root = env.path(QStringLiteral("LocalLibrary"));
        const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const LocalBook first(-1, "un", {}, "PDF", "1.pdf", 1, "a", date);
        const LocalBook second(-2, "deux", {}, "PDF", "2.pdf", 1, "b", date.addSecs(1));
        writeTestFile(QDir(root).filePath("catalog.json"), written({ first }));
        LocalLibraryStore store(root, nullptr, env.path(QStringLiteral("Positions")));
        QSignalSpy changed(&store, &LocalLibraryStore::booksChanged);
        // The file changes before the books are first asked for, when the worker may still be
        // decoding; the store must answer with the earlier content all the same.
        writeTestFile(QDir(root).filePath("catalog.json"), written({ second, first }));
        QCOMPARE(store.books(), QList<LocalBook> { first });
        // One below the lowest id held, -1. Had the newer file slipped in, its book -2 would
        // already have this id.
        QCOMPARE(store.nextID(), -2);
        // The first load is not a change, so listeners hear nothing until the reload, which
        // signals once.
        QCOMPARE(changed.count(), 0);
        store.reload();
        QCOMPARE(store.books(), (QList<LocalBook> { second, first }));
        QCOMPARE(changed.count(), 1);
    }

    void theStoreSortsNewestFirstKeepingTies()
    {
        TestEnvironment env;
        const QString root = env.path(QStringLiteral("LocalLibrary"));
        const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // The dates lie 0, 5, 9 and 5 seconds after the base, in neither rising nor falling order,
        // with the two ties apart from each other.
        writeTestFile(QDir(root).filePath("catalog.json"),
            written({ LocalBook(-1, "old", {}, "PDF", "1.pdf", 1, "a", date),
                LocalBook(-2, "tie first", {}, "PDF", "2.pdf", 1, "b", date.addSecs(5)),
                LocalBook(-3, "new", {}, "PDF", "3.pdf", 1, "c", date.addSecs(9)),
                LocalBook(-4, "tie second", {}, "PDF", "4.pdf", 1, "d", date.addSecs(5)) }));
        LocalLibraryStore store(root, nullptr, env.path(QStringLiteral("Positions")));
        QStringList titles;
        for (const LocalBook &book : store.books())
            titles.append(book.title);
        // The ties keep their order in the file, -2 before -4, which an unstable sort would not
        // promise.
        QCOMPARE(titles, (QStringList { "new", "tie first", "tie second", "old" }));
    }
};

LIRABEL_TEST(LocalCatalogueParserTests);
#include "tst_LocalCatalogueParser.moc"
