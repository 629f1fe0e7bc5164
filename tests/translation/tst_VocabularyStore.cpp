/*
 * Exercises a vocabulary notebook kept as one JSON object per line, from a single entry's format
 * to the export for Anki. Adding an entry appends a line, while removing one rewrites the file,
 * and lines that cannot be decoded have to survive both. The entries held in memory must follow
 * what reached the disk: a change that could not be written is not shown. Tests therefore compare
 * three views, namely the store's entries, the raw bytes of the file, and a second store opened on
 * the same path. The export tests pass the text through AnkiNotes::read() to see what an import
 * would make of it.
 */
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "tests/support/AnkiNotes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Makes an entry with a new random id on each call, so two entries with the same term are still
// different entries. A date given as a larger number is newer, and optional fields left out stay
// absent instead of becoming empty texts.
VocabularyEntry entry(const QString &term, double addedAt = 700000000,
    std::optional<QString> translation = {}, std::optional<QString> sentence = {})
{
    VocabularyEntry e;
    e.id = QUuid::createUuid();
    e.term = term;
    e.translation = translation;
    e.sentence = sentence;
    e.addedAt = JsonFile::dateFromReferenceSeconds(addedAt);
    return e;
}

// The compact form contains no line break, which is what allows one entry per line. The line feed
// is left to the caller, so a test can also write a last line without one.
QByteArray line(const VocabularyEntry &e)
{
    return QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact);
}

QByteArray readNotebook(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList terms(const VocabularyStore &store)
{
    QStringList list;
    for (const VocabularyEntry &e : store.entries())
        list << e.term;
    return list;
}

// Gives each test its own notebook path. The environment must stay declared before the path,
// because members are initialised in that order and the path is asked from it. Nothing is created
// at the path until write() or a store does so.
struct NotebookFixture {
    TestEnvironment environment;
    QString file = environment.path("Lirabel/vocabulary.jsonl");
    void write(const QByteArray &bytes) const { writeTestFile(file, bytes); }
};
} // namespace

class VocabularyFileTests : public QObject
{
    Q_OBJECT
private slots:
    void lineFormatKeepsKeysAndLeavesAbsentFieldsOut()
    {
        VocabularyEntry e = entry("chat", 1.5, QStringLiteral("gato"));
        // Given in lower case and expected back in upper case, which fixes how ids are written in
        // the file.
        e.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
        e.bookID = -7;
        const QJsonObject object = e.toJson();
        QCOMPARE(object.value("id").toString(), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
        QCOMPARE(object.value("addedAt").toDouble(), 1.5);
        QCOMPARE(object.value("bookID").toInteger(), -7);
        // An absent optional field leaves its member out altogether; it is not written as null.
        // Reading does accept a null, as the decoding rows show for the locator.
        QVERIFY(!object.contains("sentence") && !object.contains("locator") && !object.contains("bookTitle"));
        QCOMPARE(VocabularyEntry::fromJson(object), e);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        const QByteArray id = "\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\"";
        QTest::newRow("minimal") << "{" + id + ",\"term\":\"a\",\"addedAt\":1,\"reviewCount\":0}" << true;
        QTest::newRow("null locator and extra member")
            << "{" + id + ",\"term\":\"a\",\"addedAt\":1,\"reviewCount\":0,\"locator\":null,\"x\":3}" << true;
        // The review count is required even though 0 would be an obvious default, so a line
        // without it does not decode.
        QTest::newRow("no reviewCount") << "{" + id + ",\"term\":\"a\",\"addedAt\":1}" << false;
        QTest::newRow("id not a UUID")
            << QByteArray("{\"id\":\"abc\",\"term\":\"a\",\"addedAt\":1,\"reviewCount\":0}") << false;
        QTest::newRow("term not a text")
            << "{" + id + ",\"term\":3,\"addedAt\":1,\"reviewCount\":0}" << false;
        // A number with a fraction is refused instead of being cut to 1, and an unusable optional
        // field makes the whole entry fail.
        QTest::newRow("fractional bookID")
            << "{" + id + ",\"term\":\"a\",\"addedAt\":1,\"reviewCount\":0,\"bookID\":1.5}" << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(VocabularyEntry::fromJson(QJsonDocument::fromJson(json).object()).has_value(), decodes);
    }
};
LIRABEL_TEST(VocabularyFileTests);

class VocabularyStoreTests : public QObject
{
    Q_OBJECT
private slots:
    void defaultFileLivesInTheLirabelFolder()
    {
        TestEnvironment environment;
        VocabularyStore store;
        QCOMPARE(QFileInfo(store.file()).fileName(), QStringLiteral("vocabulary.jsonl"));
        QVERIFY(QFileInfo(store.file()).dir().exists());
        QCOMPARE(QFileInfo(store.file()).dir().dirName(), QStringLiteral("Lirabel"));
    }

    void firstAddCreatesTheFileWithOneLine()
    {
        NotebookFixture f;
        VocabularyStore store(f.file);
        QVERIFY(store.entries().isEmpty());
        const VocabularyEntry e = entry(" chat\n");
        QVERIFY(store.add(e));
        // The store trims the term before keeping it, so the line in the file and the entry in
        // memory must both hold "chat", with the other fields unchanged.
        VocabularyEntry kept = e;
        kept.term = "chat";
        QCOMPARE(readNotebook(f.file), line(kept) + '\n');
        QCOMPARE(store.entries(), QList<VocabularyEntry> { kept });
    }

    void refusedTermsWriteNothing_data()
    {
        QTest::addColumn<QString>("term");
        QTest::newRow("blank") << " \n\t ";
        QTest::newRow("other case") << "CHAT";
        QTest::newRow("trailing space") << "chat ";
        // Here the accent is a separate combining character, while the stored "café" is written
        // with the single letter. They differ as code points, so the store has to normalise both
        // before it compares them.
        QTest::newRow("decomposed accent") << QString::fromUtf8("cafe\u0301");
    }
    void refusedTermsWriteNothing()
    {
        QFETCH(QString, term);
        NotebookFixture f;
        VocabularyStore store(f.file);
        QVERIFY(store.add(entry("chat")));
        QVERIFY(store.add(entry(QString::fromUtf8("café"))));
        const QByteArray before = readNotebook(f.file);
        // Created after the two accepted terms, so it counts signals from the refused one alone.
        QSignalSpy changed(&store, &VocabularyStore::entriesChanged);
        QVERIFY(!store.add(entry(term)));
        QCOMPARE(readNotebook(f.file), before);
        QCOMPARE(changed.size(), 0);
    }

    void newEntryStandsFirstUntilTheNextStart()
    {
        NotebookFixture f;
        const VocabularyEntry older = entry("older", 100), newer = entry("newer", 200),
                              same = entry("same", 200);
        f.write(line(older) + '\n' + line(newer) + '\n' + line(same) + '\n');
        {
            VocabularyStore store(f.file);
            // The file holds the dates 100, 200 and 200. Newest first gives "newer" and "same"
            // ahead of "older", and a stable sort keeps the two equal dates in the order of their
            // lines.
            QCOMPARE(terms(store), (QStringList { "newer", "same", "older" })); // by date, ties in file order
            QVERIFY(store.add(entry("oldest", 50)));
            // A new entry goes to the front whatever its date. With date 50 it is the oldest of
            // the four, so sorting on the next load moves it from first to last.
            QCOMPARE(terms(store).first(), QStringLiteral("oldest"));
        }
        VocabularyStore reopened(f.file);
        QCOMPARE(terms(reopened), (QStringList { "newer", "same", "older", "oldest" }));
    }

    void unreadableLinesCostOnlyThemselvesAndSurviveRewrites()
    {
        NotebookFixture f;
        const VocabularyEntry a = entry("alpha", 100), b = entry("beta", 200);
        // Two different failures: this line is valid JSON but lacks required members, while the
        // next holds bytes that are not UTF-8. The second survives only if lines are kept as raw
        // bytes, since a trip through QString would replace them.
        const QByteArray broken = "{\"term\":\"no id\"}";
        const QByteArray notUtf8 = "{\"term\":\"\xff\xfe\"}";
        f.write(line(a) + '\n' + broken + '\n' + notUtf8 + '\n' + line(b) + '\n');
        VocabularyStore store(f.file);
        QCOMPARE(terms(store), (QStringList { "beta", "alpha" }));
        QVERIFY(store.add(entry("gamma", 300)));
        QVERIFY(readNotebook(f.file).contains(broken));
        // Removal rewrites the file instead of appending to it, so the undecodable lines have to
        // be carried over on purpose.
        store.remove(a);
        const QByteArray rewritten = readNotebook(f.file);
        QVERIFY(rewritten.contains(broken));
        QVERIFY(rewritten.contains(notUtf8));
        QVERIFY(!rewritten.contains("alpha"));
        VocabularyStore reopened(f.file);
        QCOMPARE(terms(reopened), (QStringList { "gamma", "beta" }));
    }

    void appendAfterAnUnendedLineStartsANewLine()
    {
        NotebookFixture f;
        const VocabularyEntry a = entry("alpha");
        f.write(line(a)); // no final line feed
        VocabularyStore store(f.file);
        QVERIFY(store.add(entry("beta")));
        VocabularyStore reopened(f.file);
        // Had the new entry been put straight after the unended line, both objects would share one
        // line and neither would decode. Two entries prove that a line feed was added first.
        QCOMPARE(reopened.entries().size(), 2);
    }

    // A folder in the file's place holds nothing of ours to keep aside: it
    // stays as it is, and no change is shown as saved.
    void fileThatCannotBeReadIsLeftAsItIs()
    {
        NotebookFixture f;
        // Writing a file below the notebook's path turns the path itself into a folder, which can
        // be neither read nor appended to as a file.
        writeTestFile(f.file + "/precious", "kept");
        VocabularyStore store(f.file);
        QVERIFY(store.entries().isEmpty());
        QVERIFY(!store.add(entry("new")));
        QVERIFY(store.lastWriteFailed());
        // The refused entry must not linger in memory, or the user would see a word that is gone
        // after the next start.
        QVERIFY(store.entries().isEmpty());
        const QStringList aside = QFileInfo(f.file).dir().entryList(
            { QStringLiteral("vocabulary.jsonl.corrupt-*") }, QDir::AllEntries);
        QCOMPARE(aside, QStringList());
        QCOMPARE(readNotebook(f.file + "/precious"), QByteArray("kept"));
    }

    void removalThatIsNotSavedKeepsTheEntry()
    {
        NotebookFixture f;
        VocabularyStore store(f.file);
        const VocabularyEntry kept = entry("chat");
        QVERIFY(store.add(kept));
        QVERIFY(QFile::remove(f.file));
        // A folder now stands where the file was, so the rewrite that removal needs cannot
        // succeed. The entry then has to stay in the list.
        QVERIFY(QDir().mkpath(f.file));
        store.remove(kept);
        QVERIFY(store.lastWriteFailed());
        QCOMPARE(store.entries().size(), 1);
    }

    void removingTheOnlyEntryLeavesOneLineFeed()
    {
        NotebookFixture f;
        VocabularyStore store(f.file);
        const VocabularyEntry e = entry("chat");
        QVERIFY(store.add(e));
        store.remove(e);
        // With no lines left, the rewrite still ends in its line feed. The reopened store must
        // read that as no entries at all, not as a damaged line.
        QCOMPARE(readNotebook(f.file), QByteArray("\n"));
        QVERIFY(VocabularyStore(f.file).entries().isEmpty());
        QSignalSpy changed(&store, &VocabularyStore::entriesChanged);
        store.remove(entry("absent")); // still notifies and rewrites
        QCOMPARE(changed.size(), 1);
    }

    void storedTermWithSpacesIsNotMatchedWithout()
    {
        NotebookFixture f;
        // Written by hand because add() would trim the term. contains() takes a stored term as it
        // stands, so " chat " does not match "chat".
        f.write(line(entry(" chat ")) + '\n');
        VocabularyStore store(f.file);
        QVERIFY(!store.contains("chat"));
        QVERIFY(store.contains(QString::fromUtf8("  \u00c9t\u00e9 ")) == false);
    }

    void ankiRows_data()
    {
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<std::optional<QString>>("sentence");
        QTest::addColumn<QString>("row");
        using O = std::optional<QString>;
        // A row has two quoted fields with a tab between them: the term, then translation and
        // sentence joined by <br>.
        QTest::newRow("both") << O("gato") << O("Le chat dort.") << "\"chat\"\t\"gato<br>Le chat dort.\"";
        QTest::newRow("translation only") << O("gato") << O() << "\"chat\"\t\"gato\"";
        // A translation that is present but empty still brings the <br> with it, whereas an absent
        // one adds nothing, as the rows around this one show.
        QTest::newRow("empty translation") << O("") << O("Le chat.") << "\"chat\"\t\"<br>Le chat.\"";
        QTest::newRow("neither") << O() << O() << "\"chat\"\t\"\"";
        // Each control character becomes one space of its own: the tab gives one, and the pair
        // \r\n gives two, hence "ga to  x".
        QTest::newRow("breaks become spaces")
            << O("ga\tto\r\nx") << O("a\nb") << "\"chat\"\t\"ga to  x<br>a b\"";
        // Two layers of quoting apply: &, < and > are escaped for HTML, and the quotation mark is
        // doubled for the quoted field, not turned into an entity.
        QTest::newRow("markup escaped, quotes doubled")
            << O("<b>&\"") << O() << "\"chat\"\t\"&lt;b&gt;&amp;\"\"\"";
    }
    void ankiRows()
    {
        QFETCH(std::optional<QString>, translation);
        QFETCH(std::optional<QString>, sentence);
        QFETCH(QString, row);
        QCOMPARE(VocabularyStore::tsvRow(entry("chat", 1, translation, sentence)), row);
    }

    // Each passage, exported beside a plain entry, comes out of Anki's
    // importer as exactly two notes showing the texts as they were kept.
    void ankiImportsWhatWasKept_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<std::optional<QString>>("sentence");
        QTest::addColumn<QString>("back");
        using O = std::optional<QString>;
        QTest::newRow("plain") << "le chat" << O("the cat") << O("Le chat dort.") << "the cat\nLe chat dort.";
        QTest::newRow("opening quotation mark")
            << "\"Run!\" she cried." << O("« Cours ! » cria-t-elle.") << O() << "« Cours ! » cria-t-elle.";
        QTest::newRow("odd number of quotation marks")
            << "He said \"wait" << O("Il a dit \"attends") << O("He said \"wait")
            << "Il a dit \"attends\nHe said \"wait";
        // The export's own header lines start with "#", so the quotes around the field are what
        // keeps this term from being taken for one of them.
        QTest::newRow("opening hash")
            << "#1 in the charts" << O("n° 1 des ventes") << O() << "n° 1 des ventes";
        QTest::newRow("markup characters")
            << "if a < b && c > d" << O("si a < b && c > d") << O("<i>not</i> markup")
            << "si a < b && c > d\n<i>not</i> markup";
        // The term contains the five characters of an entity as plain text. Its "&" has to be
        // escaped again, or the card would show a bare "&".
        QTest::newRow("entity written out") << "&amp; sign" << O("signe &lt;") << O() << "signe &lt;";
        QTest::newRow("tab and line break") << "a\tb" << O("c\nd") << O() << "c d";
        QTest::newRow("no back") << "seul" << O() << O() << "";
    }
    void ankiImportsWhatWasKept()
    {
        QFETCH(QString, term);
        QFETCH(std::optional<QString>, translation);
        QFETCH(std::optional<QString>, sentence);
        QFETCH(QString, back);
        NotebookFixture f;
        VocabularyStore store(f.file);
        QVERIFY(store.add(entry("chien", 1, QStringLiteral("dog"))));
        QVERIFY(store.add(entry(term, 2, translation, sentence)));
        const QList<QStringList> notes = AnkiNotes::read(store.ankiTSV());
        // Of the terms above, one holds a tab, and that becomes a space in the export. Every other
        // front is expected back unchanged.
        const QString front = QString(term).replace(u'\t', u' ');
        // The passage comes first because it is the newer of the two entries. Comparing the whole
        // list also catches a row that was split in two or swallowed by its neighbour.
        QCOMPARE(notes,
            (QList<QStringList> { { front, back }, { QStringLiteral("chien"), QStringLiteral("dog") } }));
    }

    void exportIsNewestFirstWithoutFinalBreak()
    {
        NotebookFixture f;
        VocabularyStore store(f.file);
        // Without entries even the header lines are left out.
        QCOMPARE(store.ankiTSV(), QString());
        QVERIFY(store.add(entry("un", 1, QStringLiteral("one"))));
        QVERIFY(store.add(entry("deux", 2, QStringLiteral("two"))));
        // Two header lines name the separator and announce HTML, then the rows follow, newest
        // first. Line feeds stand between lines and not after the last one.
        QCOMPARE(store.ankiTSV(),
            QStringLiteral("#separator:tab\n#html:true\n\"deux\"\t\"two\"\n\"un\"\t\"one\""));
    }
};
LIRABEL_TEST(VocabularyStoreTests);

#include "tst_VocabularyStore.moc"
