/*
 * Tests the three stores that keep reader data: page drawings, the signature and the reading
 * preferences. The two drawing stores work on files in a temporary folder, and the tests put
 * foreign bytes, a FIFO or a plain file in the way to see what is refused, removed or set aside.
 * The preferences store works on a QSettings object made for the test, holding JSON under one key.
 * Preferences that fail to load fall back to the defaults as a whole, and a second store on the
 * same file checks what was written.
 */
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/ReaderPreferencesStore.h"
#include "LirabelUI/reader/SignatureStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Has one stroke because a drawing without strokes means removal to both stores. The partly
// transparent colour makes the round trip cover alpha as well.
PageDrawing oneStroke()
{
    PageDrawing drawing;
    drawing.strokes.append({QColor(10, 20, 30, 200), 3.0, {QPointF(1, 2), QPointF(30, 40)}});
    return drawing;
}

// Creates the file or replaces its content; the bytes are flushed when the QFile goes out of
// scope. A failing QVERIFY returns from this helper alone, so the failure is recorded but the
// calling test runs on.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Well-formed JSON with the right format and version, but one coordinate is a string. That single
// bad point must make the whole drawing unreadable.
const QByteArray badPointDrawing =
    "{\"format\":\"lirabel.drawing\",\"version\":1,\"strokes\":[{\"color\":\"#ff000000\",\"width\":2,"
    "\"points\":[[1,\"a\"]]}]}";

} // namespace

class PageDrawingStoreTests : public QObject
{
    Q_OBJECT
private slots:
    // Names are read as book, dash, page. The order is numeric, so 3 comes before 12 although
    // "5-12" sorts before "5-3" as text. Book 5 must not pick up "55-1", and "-5-7" is page 7 of
    // book -5. A page that is no number, is empty or ends in a newline is skipped, as is another
    // extension.
    void listsPagesOfOneBookInOrder()
    {
        QTemporaryDir dir;
        PDFMarkupStore store(dir.path());
        for (const char *name : {"5-0.drawing", "5-12.drawing", "5-3.drawing", "55-1.drawing", "5-x.drawing",
                                 "5-.drawing", "-5-7.drawing", "5-4.txt", "5-9\n.drawing"})
            touch(dir.filePath(QString::fromLatin1(name)));
        QCOMPARE(store.markedPages(5), (QList<int>{0, 3, 12}));
        QCOMPARE(store.markedPages(-5), (QList<int>{7}));
        QCOMPARE(store.markedPages(55), (QList<int>{1}));
    }

    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Markup"));
        PDFMarkupStore store(folder);
        QVERIFY(store.save(oneStroke(), 12, 4));
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file now stands where the folder was, so no drawing can be created beneath it.
        touch(folder);
        QVERIFY(!store.save(oneStroke(), 12, 4));
        QVERIFY(!store.hasMarkup(12, 4));
        // An empty drawing asks for the page's file to be gone. It already is, so this succeeds
        // even though nothing can be written here.
        QVERIFY(store.save(PageDrawing(), 12, 4));
    }

    void clearingABookRebuildsEachName()
    {
        QTemporaryDir dir;
        PDFMarkupStore store(dir.path());
        for (const char *name : {"5-1.drawing", "5-02.drawing", "5-+3.drawing", "5-z.drawing", "6-1.drawing"})
            touch(dir.filePath(QString::fromLatin1(name)));
        // Clearing goes from the listed page numbers back to file names. Page 2, listed from
        // "5-02", leads to "5-2.drawing", which does not exist, so only "5-1.drawing" is deleted.
        store.clear(5);
        // "02" and "+3" list as 2 and 3, but their files are named otherwise and stay.
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        // Sorted by character so that the result does not depend on directory order; "+" comes
        // before "0".
        left.sort();
        QCOMPARE(left, (QStringList{"5-+3.drawing", "5-02.drawing", "5-z.drawing", "6-1.drawing"}));
    }

    void drawingsRoundTripAndForeignBytesReadAsNone()
    {
        QTemporaryDir dir;
        PDFMarkupStore store(dir.path());
        store.save(oneStroke(), 12, 4);
        QVERIFY(store.hasMarkup(12, 4));
        QCOMPARE(store.drawing(12, 4), std::optional<PageDrawing>(oneStroke()));
        // The byte overload stores what it is given without checking that it is a drawing. data
        // then returns the bytes, while drawing returns nothing.
        store.save(QByteArray("bplist00 not ours"), 12, 5);
        QVERIFY(store.data(12, 5));
        QVERIFY(!store.drawing(12, 5));
        store.save(badPointDrawing, 12, 6);
        QVERIFY(!store.drawing(12, 6));
        // An empty drawing removes the page's file, and is harmless without one.
        store.save(PageDrawing(), 12, 4);
        QVERIFY(!store.hasMarkup(12, 4));
        store.save(PageDrawing(), 12, 9);
        QVERIFY(!store.hasMarkup(12, 9));
    }

    // Every road to a page's file, the raw bytes too, refuses a FIFO in its
    // place before opening it, and leaves it there.
    void aFifoInPlaceOfADrawingIsNeverOpened()
    {
        QTemporaryDir dir;
        PDFMarkupStore store(dir.path());
        // The FIFO takes the exact path the store would use for page 4 of book 12.
        WatchedFifo fifo(store.drawingURL(12, 4));
        QVERIFY(fifo.made());
        QVERIFY(!store.data(12, 4));
        QVERIFY(!store.drawing(12, 4));
        QVERIFY(!store.save(oneStroke(), 12, 4));
        QVERIFY(!store.save(QByteArray("bytes"), 12, 4));
        // Opening a FIFO for reading normally waits until someone opens it for writing, so a store
        // that tried it could hang the reader.
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }

    void defaultFolderIsUnderApplicationSupport()
    {
        TestEnvironment environment;
        PDFMarkupStore store;
        QVERIFY(store.root().endsWith(QStringLiteral("Lirabel/Markup")));
        // The folder is there although nothing has been saved yet.
        QVERIFY(QDir(store.root()).exists());
    }
};
LIRABEL_TEST(PageDrawingStoreTests);

class SignatureStoreTests : public QObject
{
    Q_OBJECT
private slots:
    // hasSignature goes by the file being there, not by its content, so garbage counts until
    // drawing tries to read it. The signal fires once for each real change: set aside, saved,
    // cleared, which makes three.
    void followsTheFile()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("signature.drawing")), "garbage");
        SignatureStore store(dir.path());
        QVERIFY(store.hasSignature());
        // Attached after construction, so the state found at the start is not counted.
        QSignalSpy changes(&store, &SignatureStore::hasSignatureChanged);
        // Bytes that are no drawing of ours are set aside when read: no signature is left.
        QVERIFY(!store.drawing());
        QVERIFY(!store.hasSignature());
        // The unreadable file is renamed rather than deleted, so its bytes can still be recovered.
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("signature.drawing.corrupt-*") }).size(), 1);
        QCOMPARE(changes.count(), 1);
        QVERIFY(store.save(oneStroke()));
        QVERIFY(store.hasSignature());
        QCOMPARE(store.drawing(), std::optional<PageDrawing>(oneStroke()));
        // One without strokes clears it.
        QVERIFY(!store.save(PageDrawing()));
        // save returned false here although clearing worked, unlike PDFMarkupStore, where saving
        // an empty drawing returns true. Callers cannot take false alone as a failed write.
        QVERIFY(!store.hasSignature());
        QVERIFY(!QFile::exists(store.file()));
        QCOMPARE(changes.count(), 3);
    }

    void aFifoInPlaceOfTheSignatureIsNeverOpened()
    {
        QTemporaryDir dir;
        // Made before the store, so that its constructor meets the FIFO too.
        WatchedFifo fifo(dir.filePath(QStringLiteral("signature.drawing")));
        QVERIFY(fifo.made());
        SignatureStore store(dir.path());
        QVERIFY(!store.data());
        QVERIFY(!store.drawing());
        QVERIFY(!store.save(oneStroke()));
        QVERIFY(!store.save(QByteArray("bytes")));
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }

    void failedWriteLeavesNoSignature()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Signature"));
        SignatureStore store(folder);
        QVERIFY(!store.hasSignature());
        // The folder is replaced by a plain file: nothing can be written in it.
        QVERIFY(QDir(folder).removeRecursively());
        touch(folder);
        QVERIFY(!store.save(oneStroke()));
        // A failed save must not leave the store claiming a signature that was never written.
        QVERIFY(!store.hasSignature());
    }
};
LIRABEL_TEST(SignatureStoreTests);

// The tests share one folder, so each uses its own file name to keep stored values from leaking
// into another test.
class ReaderPreferencesTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // An explicit path and the INI format keep the tests away from the user's own settings. The
    // caller owns the result and must keep it alive as long as the store that writes through it.
    std::unique_ptr<QSettings> settings(const QString &name)
    {
        return std::make_unique<QSettings>(m_dir.filePath(name), QSettings::IniFormat);
    }

private slots:
    void defaultsWithoutStoredValue()
    {
        auto defaults = settings(QStringLiteral("none.ini"));
        ReaderPreferencesStore store(*defaults);
        const ReaderPreferences p = store.preferences();
        QCOMPARE(p, ReaderPreferences());
        QCOMPARE(p.theme, ReaderPreferences::Theme::light);
        QCOMPARE(p.layout, ReaderPreferences::Layout::paginated);
        QCOMPARE(p.lineHeight, 1.4);
        QVERIFY(p.hyphens && p.usesPublisherStyles);
        // Falling back to the defaults must not write them: the key stays absent until preferences
        // are set.
        QVERIFY(!defaults->contains(ReaderPreferencesStore::key()));
    }

    // Qt Test runs the function below once for each row. An undefined value stands for a key to be
    // removed.
    void brokenValuesLoadAsAllDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("unknown theme") << "theme" << QJsonValue(QStringLiteral("night"));
        QTest::newRow("missing hyphens") << "hyphens" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("wrong type") << "fontSize" << QJsonValue(QStringLiteral("big"));
    }
    void brokenValuesLoadAsAllDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Layout and font size are valid but differ from the defaults. A loader that dropped only
        // the broken field would keep them and fail the comparison.
        ReaderPreferences stored;
        stored.layout = ReaderPreferences::Layout::scrolled;
        stored.fontSize = 1.7;
        QJsonObject object = QJsonDocument::fromJson(stored.toJson()).object();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        // The row's name goes into the file name, so each row starts with a fresh file.
        auto defaults = settings(QStringLiteral("broken-%1.ini").arg(QTest::currentDataTag()));
        defaults->setValue(ReaderPreferencesStore::key(), QJsonDocument(object).toJson());
        ReaderPreferencesStore store(*defaults);
        QCOMPARE(store.preferences(), ReaderPreferences());
    }

    // An unknown key does not spoil a stored value, unlike a missing or wrong one. Assigning equal
    // preferences sends no signal but still writes, which drops the unknown key from storage.
    void storedValueWithExtraKeyLoadsAndEqualAssignmentWritesSilently()
    {
        ReaderPreferences stored;
        stored.theme = ReaderPreferences::Theme::sepia;
        stored.layout = ReaderPreferences::Layout::scrolled;
        QJsonObject object = QJsonDocument::fromJson(stored.toJson()).object();
        object.insert(QStringLiteral("future"), 3);
        auto defaults = settings(QStringLiteral("extra.ini"));
        defaults->setValue(ReaderPreferencesStore::key(), QJsonDocument(object).toJson());
        ReaderPreferencesStore store(*defaults);
        QCOMPARE(store.preferences(), stored);
        QSignalSpy changes(&store, &ReaderPreferencesStore::preferencesChanged);
        store.setPreferences(stored);
        QCOMPARE(changes.count(), 0);
        // Written again, now without the extra key.
        QVERIFY(!defaults->value(ReaderPreferencesStore::key()).toByteArray().contains("future"));
        stored.theme = ReaderPreferences::Theme::dark;
        store.setPreferences(stored);
        QCOMPARE(changes.count(), 1);
        // A fresh store on a second QSettings object shows that the dark theme reached the
        // settings, not just the first store's memory.
        QSettings reread(m_dir.filePath(QStringLiteral("extra.ini")), QSettings::IniFormat);
        defaults->sync();
        ReaderPreferencesStore again(reread);
        QCOMPARE(again.preferences().theme, ReaderPreferences::Theme::dark);
    }

    // Font size stays between 0.6 and 2.5. From 1.0, fourteen steps up give 240 percent and one
    // more reaches the limit; four steps down reach the other.
    void fontSizeSteps()
    {
        ReaderPreferences p;
        // Steps of 0.1 add up inexactly; the reader sees whole percentages.
        for (int i = 0; i < 14; ++i)
            p.enlarge();
        QCOMPARE(p.fontSizePercentage(), 240);
        QVERIFY(p.canEnlarge());
        p.enlarge();
        QCOMPARE(p.fontSize, 2.5);
        QVERIFY(!p.canEnlarge());
        // A full step would give 2.55, so the result is held at 2.5.
        p.fontSize = 2.45;
        p.enlarge();
        QCOMPARE(p.fontSize, 2.5);
        p.fontSize = 1.0;
        for (int i = 0; i < 4; ++i)
            p.shrink();
        QCOMPARE(p.fontSizePercentage(), 60);
        QVERIFY(!p.canShrink());
        p.shrink();
        QCOMPARE(p.fontSize, 0.6);
        // In doubles 1.15 * 100 falls just short of 115, so cutting off the fraction instead of
        // rounding would show 114.
        for (auto [size, percent] : {std::pair{0.6, 60}, {1.15, 115}, {2.5, 250}}) {
            p.fontSize = size;
            QCOMPARE(p.fontSizePercentage(), percent);
        }
    }
};
LIRABEL_TEST(ReaderPreferencesTests);

#include "tst_ReaderStores.moc"
