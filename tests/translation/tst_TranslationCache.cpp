/*
 * Pins down how a translation cache names, keeps, drops, writes and reloads its entries. The first
 * class checks the key alone, both as an exact digest and by which changes of input alter it. The
 * second drives the whole cycle: store() changes the entries in memory, save() brings them to
 * disk, and another TranslationCache opened on the same path shows what a reload gets. Where a
 * test needs chosen dates or damaged content, it writes the file by hand before the cache first
 * reads it, using TranslationCache::key() for the member names so that lookups can find them.
 */
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtTest>

namespace {
const QString apple = QStringLiteral("apple.translation");

// A file that cannot be opened reads as no bytes, so a missing file makes the caller's comparison
// fail instead of stopping the test here.
QByteArray readCache(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the stored form of one entry by hand, which lets a test choose the date. The number in
// "at" counts seconds from the reference date that JsonFile::dateFromReferenceSeconds() uses, so a
// larger number is a newer entry.
QJsonObject entryJson(const QString &text, double at)
{
    return QJsonObject{{"text", text}, {"engine", apple}, {"at", at}};
}

// Copies set aside are recognised by the full file name followed by ".corrupt-" and any ending:
// for t.json, a name such as t.json.corrupt-1 would match. They are looked for in the same folder
// as the file itself, and bare names are returned, without the folder.
QStringList asideCopies(const QString &file)
{
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
}
} // namespace

class TranslationCacheKeyTests : public QObject
{
    Q_OBJECT
private slots:
    void keyIsHexSha256OfEngineTargetAndTrimmedText()
    {
        // The digest is computed here independently of the cache, which fixes the order of the
        // parts and the "|" between them. Changing either would make entries in files already
        // saved impossible to find.
        const QByteArray expected =
            QCryptographicHash::hash("apple.translation|fr|Hello world", QCryptographicHash::Sha256).toHex();
        QCOMPARE(TranslationCache::key(QStringLiteral("Hello world"), QStringLiteral("fr"), apple),
                 QString::fromLatin1(expected));
        // SHA-256 gives 32 bytes, hence 64 hex digits.
        QCOMPARE(TranslationCache::key(QStringLiteral("Hello world"), QStringLiteral("fr"), apple).size(), 64);
    }

    void keySeparatesWhatMatters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("engineID");
        QTest::addColumn<bool>("same");
        // The no-break space counts as a blank too, so trimming has to go beyond the ASCII blanks
        // for this row to yield the reference key.
        QTest::newRow("surrounding blanks") << " \n\tHello world \u00a0\n" << "fr" << apple << true;
        QTest::newRow("letter case of text") << "hello world" << "fr" << apple << false;
        QTest::newRow("other target") << "Hello world" << "es" << apple << false;
        // Trimming applies to the text alone. Target and engine enter the key exactly as the
        // caller gives them, so " fr", "FR" and "fr" lead to three separate entries.
        QTest::newRow("target not trimmed") << "Hello world" << " fr" << apple << false;
        QTest::newRow("target not case folded") << "Hello world" << "FR" << apple << false;
        QTest::newRow("other engine") << "Hello world" << "fr" << "apertium" << false;
        QTest::newRow("inner blanks kept") << "Hello  world" << "fr" << apple << false;
    }
    void keySeparatesWhatMatters()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, engineID);
        QFETCH(bool, same);
        const QString reference = TranslationCache::key(QStringLiteral("Hello world"), QStringLiteral("fr"), apple);
        QCOMPARE(TranslationCache::key(text, target, engineID) == reference, same);
    }
};
LIRABEL_TEST(TranslationCacheKeyTests);

class TranslationCacheTests : public QObject
{
    Q_OBJECT
private slots:
    void lookupFindsOnlyTheSameEngineTargetAndText()
    {
        TestEnvironment env;
        TranslationCache cache(env.path("t.json"));
        // Stored with blanks around the text and looked up without them: both calls reach the same
        // key because the text is trimmed before hashing.
        cache.store(QStringLiteral("Bonjour"), QStringLiteral("  Hello \n"), QStringLiteral("fr"), apple);
        QCOMPARE(cache.entry(QStringLiteral("Hello"), QStringLiteral("fr"), apple)->text, QStringLiteral("Bonjour"));
        QCOMPARE(cache.entry(QStringLiteral("Hello"), QStringLiteral("fr"), apple)->engine, apple);
        QVERIFY(!cache.entry(QStringLiteral("Hello"), QStringLiteral("es"), apple));
        QVERIFY(!cache.entry(QStringLiteral("Hello"), QStringLiteral("fr"), QStringLiteral("other")));
        QVERIFY(!cache.entry(QStringLiteral("hello"), QStringLiteral("fr"), apple));
        // The trimmed text, target and engine equal those of the first store, so this replaces
        // "Bonjour" instead of adding a second entry.
        cache.store(QStringLiteral("Salut"), QStringLiteral("Hello"), QStringLiteral("fr"), apple);
        QCOMPARE(cache.entry(QStringLiteral("Hello"), QStringLiteral("fr"), apple)->text, QStringLiteral("Salut"));
    }

    void defaultLocationCreatesTheFolderAtOnce()
    {
        TestEnvironment env;
        TranslationCache cache;
        QCOMPARE(QFileInfo(cache.file()).fileName(), QStringLiteral("translations.json"));
        QCOMPARE(QFileInfo(cache.file()).dir().dirName(), QStringLiteral("Lirabel"));
        // Nothing has been stored or saved yet, so the folder must come from constructing the
        // cache or asking for its file. The file itself has to wait for save(), as the checks
        // below show.
        QVERIFY(QFileInfo(cache.file()).dir().exists());
        QFile::remove(cache.file()); // test mode's folder outlives a run made outside the test session
        QVERIFY(cache.file().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        QVERIFY(!cache.entry(QStringLiteral("x"), QStringLiteral("fr"), apple));
        QVERIFY(!QFile::exists(cache.file()));
        cache.store(QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("fr"), apple);
        cache.save();
        QVERIFY(QFile::exists(cache.file()));
    }

    void savedFileHasTheStoredFormatAndReloads()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        // One millisecond of slack keeps the lower bound valid if the stored stamp loses a
        // fraction when it passes through a floating-point number of seconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        {
            TranslationCache cache(path);
            cache.store(QStringLiteral("Hola"), QStringLiteral("Hello"), QStringLiteral("es"), apple);
            QVERIFY(!QFile::exists(path)); // storing never writes
            cache.save();
        }
        const QByteArray bytes = readCache(path);
        QVERIFY(!bytes.contains('\n')); // compact
        const QJsonObject top = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(top.size(), 1);
        const QJsonObject entry = top.value(TranslationCache::key("Hello", "es", apple)).toObject();
        // QJsonObject returns its keys sorted, so this list can be compared directly whatever
        // order the members were written in. It also proves that no further member is stored.
        QCOMPARE(entry.keys(), (QStringList{"at", "engine", "text"}));
        QCOMPARE(entry.value("text").toString(), QStringLiteral("Hola"));
        const QDateTime at = JsonFile::dateFromReferenceSeconds(entry.value("at").toDouble());
        QVERIFY(at >= before && at <= QDateTime::currentDateTimeUtc());

        TranslationCache reopened(path);
        QCOMPARE(reopened.count(), 1);
        QCOMPARE(reopened.entry("Hello", "es", apple)->text, QStringLiteral("Hola"));
    }

    void saveWritesOnlyAfterAChange()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        TranslationCache cache(path);
        cache.save();
        QVERIFY(!QFile::exists(path));
        cache.store("b", "a", "fr", apple);
        cache.save();
        // With the file gone, a needless second write would show itself by bringing the file back.
        QVERIFY(QFile::remove(path));
        cache.save(); // nothing changed since: the file is not written again
        QVERIFY(!QFile::exists(path));
    }

    void failedWriteIsTriedAgainByTheNextSave()
    {
        TestEnvironment env;
        // A plain file where the folder should be: the first write cannot succeed.
        const QString blocker = env.path("blocker");
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The path runs through a plain file as if it were a folder, so neither the folder nor
        // t.json can be created until the blocker is removed.
        const QString path = blocker + QStringLiteral("/t.json");
        TranslationCache cache(path);
        cache.store("b", "a", "fr", apple);
        cache.save();
        QVERIFY(!QFile::exists(path));

        QVERIFY(QFile::remove(blocker));
        // No store happens between the two saves. This one can write the entry only if the failed
        // save left the cache marked as changed; otherwise it would be skipped like any save
        // without changes. It also has to create the missing folder.
        cache.save();
        TranslationCache reopened(path);
        QCOMPARE(reopened.count(), 1);
        QCOMPARE(reopened.entry("a", "fr", apple)->text, QStringLiteral("b"));
    }

    void unsavedEntriesAreNotInTheFile()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        {
            TranslationCache cache(path);
            cache.store("b", "a", "fr", apple);
            cache.save();
            // Stored after the last save and then abandoned at the end of the block. The count of
            // 1 below shows that destroying a cache does not write pending entries, so callers
            // must call save() themselves.
            cache.store("d", "c", "fr", apple);
        }
        TranslationCache reopened(path);
        QCOMPARE(reopened.count(), 1);
        QVERIFY(!reopened.entry("c", "fr", apple));
    }

    void clearLeavesAnEmptyObject()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        TranslationCache cache(path);
        cache.store("b", "a", "fr", apple);
        cache.save();
        // No save() follows, yet the file is expected to hold "{}" at once: clear() writes by
        // itself, unlike store().
        cache.clear();
        QCOMPARE(readCache(path), QByteArray("{}"));
        QCOMPARE(cache.count(), 0);
    }

    void limitDropsTheOldestEntry()
    {
        TestEnvironment env;
        TranslationCache cache(env.path("t.json"), 3);
        cache.store("1", "one", "fr", apple);
        cache.store("2", "two", "fr", apple);
        cache.store("3", "three", "fr", apple);
        // With a limit of 3, the fourth entry pushes out "one", the first stored, and the count
        // stays at 3.
        cache.store("4", "four", "fr", apple);
        QCOMPARE(cache.count(), 3);
        QVERIFY(!cache.entry("one", "fr", apple));
        QVERIFY(cache.entry("two", "fr", apple));
        QVERIFY(cache.entry("four", "fr", apple));
    }

    void storingAKeyAlreadyHeldAtTheLimitShrinksByOne()
    {
        TestEnvironment env;
        TranslationCache cache(env.path("t.json"), 3);
        cache.store("1", "one", "fr", apple);
        cache.store("2", "two", "fr", apple);
        cache.store("3", "three", "fr", apple);
        // Room is made before the cache considers that the key is already held: 3 entries, one
        // dropped, then "three" overwritten in place, which leaves 2 and not 3.
        cache.store("3bis", "three", "fr", apple);
        QCOMPARE(cache.count(), 2);
        QCOMPARE(cache.entry("three", "fr", apple)->text, QStringLiteral("3bis"));
    }

    void oldestIsTakenFromTheDatesOfALoadedFile()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        QJsonObject top;
        // QJsonObject orders its members by key, here a hash, so the order of these inserts does
        // not survive into the file. Just the dates 100, 200 and 300 can tell which entry is
        // oldest.
        top.insert(TranslationCache::key("new", "fr", apple), entryJson("N", 300));
        top.insert(TranslationCache::key("old", "fr", apple), entryJson("O", 100));
        top.insert(TranslationCache::key("mid", "fr", apple), entryJson("M", 200));
        writeTestFile(path, QJsonDocument(top).toJson());
        TranslationCache cache(path, 3);
        // The loaded file already fills the limit of 3, so this store must drop the entry dated
        // 100.
        cache.store("x", "fresh", "fr", apple);
        QVERIFY(!cache.entry("old", "fr", apple));
        QVERIFY(cache.entry("mid", "fr", apple));
        QVERIFY(cache.entry("new", "fr", apple));
    }

    void oneDamagedEntryCostsOnlyThatEntry()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        QJsonObject top;
        top.insert(TranslationCache::key("good", "fr", apple), entryJson("G", 10));
        // Two kinds of damage are set beside two readable entries: here the date is a text instead
        // of a number, and the next entry lacks its engine. An unknown member such as "note" is no
        // damage. Four entries in the file therefore give a count of 2.
        top.insert(TranslationCache::key("bad", "fr", apple),
                   QJsonObject{{"text", "B"}, {"engine", apple}, {"at", "yesterday"}});
        top.insert(TranslationCache::key("partial", "fr", apple), QJsonObject{{"text", "P"}, {"at", 1.0}});
        top.insert(TranslationCache::key("extra", "fr", apple),
                   QJsonObject{{"text", "E"}, {"engine", apple}, {"at", 5}, {"note", "ignored"}});
        writeTestFile(path, QJsonDocument(top).toJson());
        TranslationCache cache(path);
        QCOMPARE(cache.count(), 2);
        QCOMPARE(cache.entry("good", "fr", apple)->text, QStringLiteral("G"));
        QCOMPARE(cache.entry("extra", "fr", apple)->text, QStringLiteral("E"));

        // The next save keeps a copy of the file it could not fully read.
        cache.store("n", "new", "fr", apple);
        cache.save();
        QCOMPARE(asideCopies(path).size(), 1);
        // The rewritten file holds the two entries that could be read plus the new one. The
        // damaged ones survive in the copy set aside.
        QCOMPARE(TranslationCache(path).count(), 3);
    }

    void undecodableFileGivesAnEmptyCacheAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("{\"abc\": ");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray("");
    }
    void undecodableFileGivesAnEmptyCacheAndIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        TestEnvironment env;
        const QString path = env.path("t.json");
        writeTestFile(path, bytes);
        TranslationCache cache(path);
        QCOMPARE(cache.count(), 0);
        cache.store("b", "a", "fr", apple);
        cache.save();
        QCOMPARE(TranslationCache(path).count(), 1);
        const QStringList copies = asideCopies(path);
        QCOMPARE(copies.size(), 1);
        // The copy must match the original byte for byte, so whatever could not be decoded can
        // still be recovered from it.
        QCOMPARE(readCache(QFileInfo(path).dir().filePath(copies.first())), bytes);
    }

    void fileIsReadOnlyOnce()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        TranslationCache cache(path);
        // Asking for the count makes sure the cache has done its reading while the file does not
        // exist. What is written to the path afterwards must stay unseen by this object.
        QCOMPARE(cache.count(), 0);
        QJsonObject top{{TranslationCache::key("a", "fr", apple), entryJson("b", 1)}};
        writeTestFile(path, QJsonDocument(top).toJson());
        QVERIFY(!cache.entry("a", "fr", apple));
    }

    void concurrentStoresAndSavesLoseNothing()
    {
        TestEnvironment env;
        const QString path = env.path("t.json");
        // The limit lies far above the 800 entries stored below, so a lower count can only mean
        // that an entry was lost, not that it was dropped to make room.
        TranslationCache cache(path, 100000);
        QList<int> workers{0, 1, 2, 3};
        // Worker number and index make every text unique: 4 workers times 200 texts gives 800
        // keys. blockingMap returns once all workers are done, so capturing the cache by reference
        // is sound.
        QtConcurrent::blockingMap(workers, [&cache](int worker) {
            for (int i = 0; i < 200; ++i) {
                const QString text = QStringLiteral("w%1-%2").arg(worker).arg(i);
                cache.store(text.toUpper(), text, QStringLiteral("fr"), apple);
                // Saves at i = 0, 50, 100 and 150, so writing overlaps with stores from other
                // workers.
                if (i % 50 == 0)
                    cache.save();
                // On failure QVERIFY returns from the lambda, not from the test, so that worker's
                // remaining texts are never stored and the count below falls short as well.
                QVERIFY(cache.entry(text, QStringLiteral("fr"), apple));
            }
        });
        // Picks up what was stored after the workers' own last saves, such as the texts with i
        // from 151 to 199.
        cache.save();
        QCOMPARE(cache.count(), 800);
        QCOMPARE(TranslationCache(path).count(), 800);
    }
};
LIRABEL_TEST(TranslationCacheTests);

#include "tst_TranslationCache.moc"
