/*
 * Runs AnnotationStore against real files in temporary folders and checks what it lists, what it
 * writes back, how it orders entries and what it exports as Markdown. Tests that need existing
 * content write raw bytes to the path given by fileFor and then call load; later steps change the
 * list through the store and read the bytes back or load them again. Entries built in memory come
 * from make, while the constant lines fix the exact bytes of a stored entry, so that reading and
 * writing are checked apart from each other.
 */
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/reader/AnnotationStore.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each call draws a new id, so two entries made with the same arguments can still be told apart;
// the random sorting test finds its entries by that id. The created argument counts reference
// seconds, as the createdAt numbers in the stored lines do. The locator is "3" for each entry,
// which is why the bookmark tests use "9" for a mark of their own.
BookAnnotation make(qint64 book, BookAnnotation::Kind kind, std::optional<double> progression, double created,
                    std::optional<QString> text = QStringLiteral("passage"))
{
    BookAnnotation a;
    a.id = QUuid::createUuid();
    a.bookID = book;
    a.kind = kind;
    a.locator = QStringLiteral("3");
    a.text = text;
    a.progression = progression;
    a.createdAt = JsonFile::dateFromReferenceSeconds(created);
    return a;
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a comparison that
// fails shows whether the file was missing or merely empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper only: after a failed open the calling test runs on, already
// marked as failed. The QFile closes as it leaves scope, so the bytes are on disk before the
// caller's load.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Of the three readable lines this one has the latest date: 10.5, against 5 and 6 below. It
// therefore comes last in the loaded list.
const QByteArray validLine =
    R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","bookID":7,"kind":"highlight","tint":"green","locator":"2","createdAt":10.5,"text":"Bonjour","progression":0.5})";
// The optional keys are left out here and written as null in the next line; both forms must load
// as unset values.
const QByteArray bareLine =
    R"({"id":"7F9619FF-8B86-D011-B42D-00CF4FC964FF","bookID":7,"kind":"bookmark","tint":"yellow","locator":"1","createdAt":5})";
const QByteArray nullLine =
    R"({"id":"8F9619FF-8B86-D011-B42D-00CF4FC964FF","bookID":7,"kind":"bookmark","tint":"yellow","locator":"1","createdAt":6,"text":null,"note":null,"chapter":null,"progression":null})";
// Well-formed JSON whose kind is not one the store reads: it must stay out of the list, yet stay
// in the file.
const QByteArray unknownKindLine =
    R"({"id":"9F9619FF-8B86-D011-B42D-00CF4FC964FF","bookID":7,"kind":"scribble","tint":"yellow","locator":"1","createdAt":6})";

} // namespace

class AnnotationStoreTests : public QObject
{
    Q_OBJECT
private slots:
    void loadsReadableLinesAndKeepsTheOthers()
    {
        QTemporaryDir dir;
        AnnotationStore store(dir.path());
        // Three readable lines are mixed with two that are not, and one of those ends in a
        // carriage return and newline. The readable ones stand in the order 10.5, 5, 6, so the
        // list checked below also shows that load sorts.
        write(store.fileFor(7), validLine + "\n" + unknownKindLine + "\nnot json at all\r\n" + bareLine + "\n" + nullLine + "\n");
        store.load(7);
        const QList<BookAnnotation> loaded = store.annotations();
        QCOMPARE(loaded.size(), 3);
        // Bare and null-valued optionals read the same.
        QVERIFY(!loaded[0].text && !loaded[0].note && !loaded[0].chapter && !loaded[0].progression);
        QVERIFY(!loaded[1].text && !loaded[1].progression);
        QCOMPARE(loaded[2].tint, BookAnnotation::Tint::green);
        QCOMPARE(loaded[2].text, std::optional<QString>(QStringLiteral("Bonjour")));

        // A change rewrites the file; the lines it could not read stay as they were.
        store.remove(loaded[0]);
        // The entry removed is the bare one, whose id begins with 7F. Of the three ids the file
        // must lose this one alone, and the reload below then lists two.
        const QByteArray written = readAll(store.fileFor(7));
        QVERIFY(written.contains(unknownKindLine + "\n"));
        QVERIFY(written.contains("not json at all"));
        QVERIFY(!written.contains("7F9619FF"));
        QVERIFY(written.contains("8F9619FF"));
        store.load(7);
        QCOMPARE(store.annotations().size(), 2);
    }

    void aLineWithInvalidUtf8CostsThatLineOnly_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("Latin-1 letter in a text")
            << QByteArray("{\"id\":\"AF9619FF-8B86-D011-B42D-00CF4FC964FF\",\"bookID\":7,\"kind\":\"highlight\","
                          "\"tint\":\"blue\",\"locator\":\"5\",\"createdAt\":12,\"text\":\"caf\xe9\"}");
        QTest::newRow("stray byte before the object") << QByteArray("\xff") + bareLine;
        // The last byte opens a two-byte sequence and the newline follows directly. A decoder that
        // took the newline as part of the sequence would lose the line after it as well.
        QTest::newRow("sequence cut at the line's end") << QByteArray("{\"note\":\"\xc3");
    }
    void aLineWithInvalidUtf8CostsThatLineOnly()
    {
        QFETCH(QByteArray, damaged);
        QTemporaryDir dir;
        AnnotationStore store(dir.path());
        // The damaged line lies between two good ones, so a loss that spreads either way brings
        // the count below two.
        write(store.fileFor(7), validLine + "\n" + damaged + "\n" + nullLine + "\n");
        store.load(7);
        QCOMPARE(store.annotations().size(), 2);

        // An annotation added afterwards survives a reload, and so does the
        // damaged line, byte for byte.
        QVERIFY(store.add(make(7, BookAnnotation::Kind::highlight, 0.9, 30, QStringLiteral("ajoutée"))));
        // The newlines on both sides show that the damaged bytes still fill a line of their own
        // after the rewrite, with nothing joined to them.
        QVERIFY(readAll(store.fileFor(7)).contains("\n" + damaged + "\n"));
        store.load(7);
        QCOMPARE(store.annotations().size(), 3);
        // The new entry has the highest progression, 0.9, and the latest date, 30, so it must be
        // the last one.
        QCOMPARE(store.annotations().last().text, std::optional<QString>(QStringLiteral("ajoutée")));
        QVERIFY(readAll(store.fileFor(7)).contains("\n" + damaged + "\n"));
    }

    void writesUpperCaseIdsAndReferenceDates()
    {
        QTemporaryDir dir;
        AnnotationStore store(dir.path());
        // A negative book id is accepted and becomes part of the file name as it stands. No file
        // exists yet, so load starts from an empty list.
        store.load(-3);
        BookAnnotation a = make(-3, BookAnnotation::Kind::highlight, 0.25, 100);
        QVERIFY(store.add(a));
        QVERIFY(store.fileFor(-3).endsWith(QStringLiteral("/-3.jsonl")));
        const QByteArray line = readAll(store.fileFor(-3));
        QVERIFY(line.endsWith("}\n"));
        // One newline in all, and it closes the object: an entry takes exactly one line, as
        // reading line by line requires.
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.contains(a.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
        QVERIFY(line.contains("\"createdAt\":100"));
        // An unset note leaves its key out of the line; it is not written as null.
        QVERIFY(!line.contains("note"));
    }

    void ordering()
    {
        using K = BookAnnotation::Kind;
        // Progression comes before date: 0.1 created at 50 precedes 0.2 created at 10.
        const BookAnnotation late = make(1, K::highlight, 0.1, 50);
        const BookAnnotation early = make(1, K::highlight, 0.2, 10);
        QCOMPARE(AnnotationStore::sorted({early, late}), (QList<BookAnnotation>{late, early}));
        // With equal progressions the date decides, so 10 precedes 20.
        const BookAnnotation sameA = make(1, K::highlight, 0.3, 20);
        const BookAnnotation sameB = make(1, K::highlight, 0.3, 10);
        QCOMPARE(AnnotationStore::sorted({sameA, sameB}), (QList<BookAnnotation>{sameB, sameA}));
        const BookAnnotation none = make(1, K::bookmark, std::nullopt, 30);
        const BookAnnotation withProgression = make(1, K::bookmark, 0.9, 40);
        QCOMPARE(AnnotationStore::sorted({withProgression, none}), (QList<BookAnnotation>{none, withProgression}));
    }

    void mixedProgressionsStillSortEveryEntry()
    {
        // The rule has cycles here (a < b < c < a); sorting must end and keep everything.
        QList<BookAnnotation> list;
        auto *random = QRandomGenerator::global();
        for (int i = 0; i < 500; ++i) {
            std::optional<double> progression;
            if (random->bounded(2))
                progression = random->bounded(10) / 10.0;
            // Six of the 500 entries (0, 97, 194, 291, 388 and 485) get a NaN, which compares
            // false with any number. The small ranges, ten progressions and fifty dates, make ties
            // frequent too.
            if (i % 97 == 0)
                progression = std::numeric_limits<double>::quiet_NaN();
            list.append(make(1, BookAnnotation::Kind::bookmark, progression, random->bounded(50)));
        }
        const QList<BookAnnotation> sorted = AnnotationStore::sorted(list);
        QCOMPARE(sorted.size(), list.size());
        // The size alone would not reveal an entry lost while another was doubled, so each id is
        // looked up.
        for (const BookAnnotation &a : list)
            QVERIFY(std::any_of(sorted.begin(), sorted.end(), [&](const BookAnnotation &b) { return b.id == a.id; }));
        // Entries with a progression are in progression order among themselves.
        double last = -1;
        // The start value of -1 lies below the lowest progression, 0.0. NaN entries are passed
        // over because the comparison with last would fail for them wherever they stood.
        for (const BookAnnotation &a : sorted) {
            if (a.progression && !std::isnan(*a.progression)) {
                QVERIFY(*a.progression >= last);
                last = *a.progression;
            }
        }
    }

    void addRefusesEmptyHighlightsAndToggleBookmarks()
    {
        QTemporaryDir dir;
        AnnotationStore store(dir.path());
        store.load(4);
        QSignalSpy changes(&store, &AnnotationStore::annotationsChanged);
        // Text made of white space alone counts as empty. The refusal comes before any effect: no
        // file is created and no signal is sent.
        QVERIFY(!store.add(make(4, BookAnnotation::Kind::highlight, 0.1, 1, QStringLiteral(" \n "))));
        QVERIFY(!QFile::exists(store.fileFor(4)));
        QCOMPARE(changes.count(), 0);
        QVERIFY(store.add(make(4, BookAnnotation::Kind::bookmark, 0.1, 1, std::nullopt)));
        // The result tells the new state: true when the mark was set, false when an existing one
        // at that locator was taken away.
        QVERIFY(store.toggleBookmark(4, QStringLiteral("9"), std::nullopt, 0.5));
        const auto mark = store.bookmark(QStringLiteral("9"));
        QVERIFY(mark);
        QCOMPARE(mark->tint, BookAnnotation::Tint::yellow);
        QVERIFY(!store.toggleBookmark(4, QStringLiteral("9"), std::nullopt, 0.5));
        QVERIFY(!store.isBookmarked(QStringLiteral("9")));
        QVERIFY(store.toggleBookmark(4, QStringLiteral("9"), QStringLiteral("Chapitre"), 0.5));
        // One mark is the first, at locator "3"; the other is the one set again at "9".
        QCOMPARE(store.bookmarks().size(), 2);
    }

    void failedWriteIsReportedAndNotShown()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Annotations"));
        AnnotationStore store(folder);
        store.load(4);
        QSignalSpy failures(&store, &AnnotationStore::saveFailed);
        QVERIFY(store.add(make(4, BookAnnotation::Kind::bookmark, 0.1, 1, std::nullopt)));
        QCOMPARE(failures.count(), 0);
        // The folder is replaced by a plain file: nothing can be written in it.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Refused and not listed: the list shows what the file holds.
        QVERIFY(!store.add(make(4, BookAnnotation::Kind::bookmark, 0.2, 2, std::nullopt)));
        QCOMPARE(failures.count(), 1);
        QCOMPARE(store.bookmarks().size(), 1);
    }

    void notesTintsAndRemoveAll()
    {
        QTemporaryDir dir;
        AnnotationStore store(dir.path());
        write(store.fileFor(8), R"({"id":"AF9619FF-8B86-D011-B42D-00CF4FC964FF","bookID":99,"kind":"bookmark","tint":"yellow","locator":"1","createdAt":6})" "\n");
        store.load(8);
        QCOMPARE(store.annotations().size(), 1); // another book's line stays in memory
        const auto added = store.add(make(8, BookAnnotation::Kind::highlight, 0.2, 3));
        QVERIFY(added);
        // The add rewrote the whole file for book 8, so the line naming book 99 went with it.
        QVERIFY(!readAll(store.fileFor(8)).contains("\"bookID\":99")); // ... but not in the next write
        // The type of the second argument selects what changes: an optional string sets the note,
        // a Tint the colour. Notes are trimmed, and one that is blank after trimming becomes
        // unset.
        store.update(*added, std::optional<QString>(QStringLiteral("  mot \n")));
        QCOMPARE(store.highlights().first().note, std::optional<QString>(QStringLiteral("mot")));
        store.update(*added, std::optional<QString>(QStringLiteral("   ")));
        QVERIFY(!store.highlights().first().note);
        store.update(*added, BookAnnotation::Tint::purple);
        QCOMPARE(store.highlights().first().tint, BookAnnotation::Tint::purple);
        store.removeAll();
        // The file is kept and holds a lone newline. The entry still in memory is the one of book
        // 99.
        QCOMPARE(readAll(store.fileFor(8)), QByteArray("\n"));
        QCOMPARE(store.annotations().size(), 1);
    }

    void markdownExport()
    {
        QTemporaryDir dir;
        AnnotationStore store(dir.path());
        QCOMPARE(store.markdownExport(QStringLiteral("Titre")), QStringLiteral("# Titre\n"));
        store.load(1);
        BookAnnotation highlight = make(1, BookAnnotation::Kind::highlight, 0.1, 1, QStringLiteral("Le texte"));
        highlight.note = QStringLiteral("Ma note");
        store.add(highlight);
        store.add(make(1, BookAnnotation::Kind::bookmark, 0.2, 2, std::nullopt));
        // A highlight becomes a quotation followed by its note; a bookmark without a chapter title
        // is written as "sans titre". The space before the colon is a no-break one.
        QCOMPARE(store.markdownExport(QStringLiteral("Titre")),
                 QStringLiteral("# Titre\n\n> Le texte\n\nMa note\n\n— Marque-page\u00a0: sans titre\n"));
    }
};
LIRABEL_TEST(AnnotationStoreTests);

#include "tst_AnnotationStore.moc"
