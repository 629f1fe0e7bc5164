/*
 * Checks the two stores that keep digest data on disk, one JSON file per book: DigestNotesCache
 * for notes found by their source text, and DigestStore for finished scripts. Most tests write
 * through one instance, or place a file by hand, and then read the file or open a second instance,
 * which shows what really reached the disk. DigestStore also holds the list of the book loaded
 * last, so load() comes before scripts() is read. Each test has its own temporary folder.
 */
#include "DigestTestSupport.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "LirabelUI/digests/DigestStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened or parsed gives an empty document, whose object and array have size
// 0, so the size checks in the tests fail instead of crashing.
QJsonDocument fileJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// Lists the copies set aside when a file could not be used; their names contain .corrupt- after
// the original name.
QStringList asideFiles(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.corrupt-*") }, QDir::Files);
}

} // namespace

class DigestStorageTests : public QObject
{
    Q_OBJECT

private slots:
    // ---- Notes cache ----

    void notesAreFoundByTheirExactSourceText()
    {
        // Declared before the cache so that it is destroyed after it; the folder is deleted with
        // this object. Asking for a count must not create the book's file.
        QTemporaryDir dir;
        DigestNotesCache cache(dir.path());
        QCOMPARE(cache.count(1), 0);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("1.json"))));

        cache.store(QStringLiteral("notes"), QStringLiteral("chapitre un"), 1);
        QCOMPARE(cache.notes(QStringLiteral("chapitre un"), 1), QStringLiteral("notes"));
        // One trailing space makes a different source text, and the same text under another book
        // number is not found either.
        QVERIFY(!cache.notes(QStringLiteral("chapitre un "), 1));
        QVERIFY(!cache.notes(QStringLiteral("chapitre un"), 2));

        // Another instance reads the file: one 64-digit lower-case key.
        DigestNotesCache other(dir.path());
        QCOMPARE(other.notes(QStringLiteral("chapitre un"), 1), QStringLiteral("notes"));
        const QJsonObject object = fileJson(dir.filePath(QStringLiteral("1.json"))).object();
        QCOMPARE(object.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(object.keys().first()).hasMatch());
        QCOMPARE(object.keys().first(), DigestNotesCache::notesCacheKey(QStringLiteral("chapitre un")));
    }

    void booksKeepTheirOwnFiles()
    {
        QTemporaryDir dir;
        DigestNotesCache cache(dir.path());
        // Both books use the same source text, hence the same key. Only the separate files keep
        // the notes apart, so clearing book 1 must leave b in place.
        cache.store(QStringLiteral("a"), QStringLiteral("x"), 1);
        cache.store(QStringLiteral("b"), QStringLiteral("x"), 2);
        cache.removeAll(1);
        QCOMPARE(cache.count(1), 0);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("1.json"))));
        QCOMPARE(DigestNotesCache(dir.path()).notes(QStringLiteral("x"), 2), QStringLiteral("b"));
        cache.removeAll(9); // no file: nothing happens
        QCOMPARE(cache.count(9), 0);
    }

    // Three ways to be unusable: valid JSON that is not an object, text that is not JSON, and an
    // object whose value is not a string.
    void unreadableNotesFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("invalid") << QByteArray("{not json");
        QTest::newRow("number values") << QByteArray(R"({"k":3})");
    }

    void unreadableNotesFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeTestFile(dir.filePath(QStringLiteral("5.json")), content);
        DigestNotesCache cache(dir.path());
        // The bad file reads as empty, and storing still works. Afterwards the new file holds just
        // the new entry, and the old content exists once under another name, so nothing is
        // overwritten.
        QCOMPARE(cache.count(5), 0);
        cache.store(QStringLiteral("n"), QStringLiteral("s"), 5);
        QCOMPARE(fileJson(dir.filePath(QStringLiteral("5.json"))).object().size(), 1);
        QCOMPARE(asideFiles(dir.path()).size(), 1);
    }

    // ---- Digest store ----

    void savesOneScriptPerPlanNewestFirst()
    {
        QTemporaryDir dir;
        DigestStore store(dir.path());
        store.load(1);
        QVERIFY(store.scripts().isEmpty());
        const DigestScript flash = makeScript(1, plan(DigestFormat::flash), QStringLiteral("Un."), 100);
        const DigestScript chapter = makeScript(1, plan(DigestFormat::chapter), QStringLiteral("Deux."), 200);
        store.save(flash);
        store.save(chapter);
        QCOMPARE(store.scripts(), (QList<DigestScript> { chapter, flash }));
        // Has the same book and plan as flash, so it replaces that script instead of joining it,
        // and its later date moves it to the front.
        const DigestScript newFlash = makeScript(1, plan(DigestFormat::flash), QStringLiteral("Trois."), 300);
        store.save(newFlash);
        QCOMPARE(store.scripts(), (QList<DigestScript> { newFlash, chapter }));
        QCOMPARE(store.script(1, plan(DigestFormat::flash)), newFlash);

        DigestStore reader(dir.path());
        QVERIFY(!reader.script(1, plan(DigestFormat::flash))); // only memory is looked at
        reader.load(1);
        QCOMPARE(reader.scripts(), (QList<DigestScript> { newFlash, chapter }));

        store.remove(chapter);
        // The reader had already loaded book 1, so this also shows that load() reads the file
        // again and does not rely on its own list.
        reader.load(1);
        QCOMPARE(reader.scripts(), QList<DigestScript> { newFlash });
    }

    void loadSortsNewestFirstAndKeepsTiesInFileOrder()
    {
        QTemporaryDir dir;
        // The file order is old, tieA, tieB. Sorting by date puts old last, and the two scripts
        // dated 500 must keep their order, which needs a stable sort.
        const DigestScript old = makeScript(3, plan(DigestFormat::flash), QStringLiteral("a"), 100);
        const DigestScript tieA = makeScript(3, plan(DigestFormat::chapter), QStringLiteral("b"), 500);
        const DigestScript tieB = makeScript(3, plan(DigestFormat::deepDive), QStringLiteral("c"), 500);
        writeTestFile(dir.filePath(QStringLiteral("3.json")),
            QJsonDocument(QJsonArray { old.toJson(), tieA.toJson(), tieB.toJson() }).toJson());
        DigestStore store(dir.path());
        store.load(3);
        QCOMPARE(store.scripts(), (QList<DigestScript> { tieA, tieB, old }));

        // Created after the first load so that it counts only the second, which finds the same
        // scripts and must not announce a change.
        QSignalSpy changes(&store, &DigestStore::scriptsChanged);
        store.load(3);
        QCOMPARE(changes.count(), 0);
    }

    void oneBadRecordLosesNothing()
    {
        QTemporaryDir dir;
        const DigestScript good = makeScript(4, plan(DigestFormat::flash), QStringLiteral("bon"), 100);
        // The plan is replaced by one with an unknown format, so fromJson() refuses this record
        // while the other stays readable.
        QJsonObject bad = makeScript(4, plan(DigestFormat::chapter)).toJson();
        bad.insert(
            QStringLiteral("plan"), QJsonObject { { QStringLiteral("format"), QStringLiteral("podcast") } });
        const QString path = dir.filePath(QStringLiteral("4.json"));
        writeTestFile(path, QJsonDocument(QJsonArray { good.toJson(), bad }).toJson());

        DigestStore store(dir.path());
        store.load(4);
        QCOMPARE(store.scripts(), QList<DigestScript> { good });

        const DigestScript added = makeScript(4, plan(DigestFormat::deepDive), QStringLiteral("neuf"), 900);
        store.save(added);
        // Saving rewrites the whole file, so a record that could not be decoded has to be carried
        // along. Three entries are expected: the good one, the new one and the bad one, unchanged.
        const QJsonArray written = fileJson(path).array();
        QCOMPARE(written.size(), 3);
        QVERIFY(written.contains(bad));
    }

    void fileThatIsNoListIsKeptAside()
    {
        QTemporaryDir dir;
        // Valid JSON, but an object where a list is expected. The load gives no scripts, and after
        // the save the old content lies aside while a fresh list of one takes its place.
        writeTestFile(dir.filePath(QStringLiteral("6.json")), "{\"oops\":1}");
        DigestStore store(dir.path());
        store.load(6);
        QVERIFY(store.scripts().isEmpty());
        store.save(makeScript(6, plan(DigestFormat::flash)));
        QCOMPARE(asideFiles(dir.path()).size(), 1);
        QCOMPARE(fileJson(dir.filePath(QStringLiteral("6.json"))).array().size(), 1);
    }

    void saveForABookNotInMemoryKeepsItsOtherScripts()
    {
        QTemporaryDir dir;
        DigestStore store(dir.path());
        store.load(1);
        const DigestScript first = makeScript(1, plan(DigestFormat::flash), QStringLiteral("un"), 100);
        store.save(first);
        // Another screen loads book 2 while book 1's generation still runs.
        store.load(2);
        const DigestScript second = makeScript(1, plan(DigestFormat::chapter), QStringLiteral("deux"), 200);
        // With book 2 in memory, the store has to take book 1's scripts from its file before
        // writing; saving from the list in memory would lose the first script.
        store.save(second);
        QVERIFY(store.scripts().isEmpty()); // book 2's list is not touched

        DigestStore reader(dir.path());
        reader.load(1);
        QCOMPARE(reader.scripts(), (QList<DigestScript> { second, first }));

        // Removal follows the same rule: book 2 is still the loaded one, yet the script must go
        // from book 1's file and leave the other there.
        store.remove(first);
        reader.load(1);
        QCOMPARE(reader.scripts(), QList<DigestScript> { second });
    }
};

LIRABEL_TEST(DigestStorageTests);
#include "tst_DigestStorage.moc"
