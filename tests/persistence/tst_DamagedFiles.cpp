/*
 * Damages each store's file in seven ways and checks that the store loses nothing silently. Each
 * store is described by a StoreCase: a path, good bytes, and functions that open it, save one
 * change and look for that change again through fresh reading. The data function crosses the cases
 * with the kinds of damage, and one test body spoils the file, opens the store, collects what the
 * user was told, saves, and compares the store's answer with the disk. Notices travel through one
 * StoreNotices object, renewed for each row and reached by the case functions through a global
 * pointer. Smaller tests at the end look at the settings file alone.
 */
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/SettingsFileCheck.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/reader/AnnotationStore.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/SignatureStore.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Permissions stop no one running as root, and the tests may run as root:
// this executable gives root up before anything starts, so a file without
// read permission or a read-only folder stops it as it stops a user.
const bool runsAsPlainUser = [] {
    if (::geteuid() != 0)
        return true;
    const uid_t nobody = 65534;
    // The order matters: once the user id is changed, the process has lost the right to change its
    // groups. Setting the real, effective and saved ids together leaves no way back to root. Any
    // refused call makes the constant false, which initTestCase turns into a failure.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0
        && ::setresuid(nobody, nobody, nobody) == 0;
}();

// The first three kinds change the bytes and leave a readable file, the next three make the path
// unreadable, and the last leaves the good content readable but its folder closed to new files.
// The test body expects something different of each group.
enum class Damage {
    truncated,
    randomBytes,
    badUtf8Byte,
    folderInItsPlace,
    fifoInItsPlace,
    noReadPermission,
    readOnlyFolder
};

// Tells damage found by parsing from damage found by opening. A new kind of damaged content has to
// be added here, or the test will expect the store to refuse to save over it.
bool isUndecodable(Damage damage)
{
    return damage == Damage::truncated || damage == Damage::randomBytes || damage == Damage::badUtf8Byte;
}

// A store opened over a test folder: whether it shows the good file's
// content, and one change saved through its own road, answering the French
// failure the user is shown, or nothing when it says the change is saved.
struct OpenedStore {
    std::function<bool()> showsContent;
    // An empty string still means failure: the save was refused but brought no new notice. Only
    // nullopt means saved.
    std::function<std::optional<QString>()> saveChange;
    // Holds the store under an erased type, so one struct serves stores of every class. The two
    // functions share ownership too, so the store is destroyed when the whole OpenedStore is
    // reset.
    std::shared_ptr<void> alive;
};

struct StoreCase {
    QString relativePath;
    // Has to contain the text Horla, where the bad UTF-8 byte is placed.
    QByteArray goodBytes;
    // Takes the folder as an argument because Qt Test builds the data rows before init has made
    // the environment.
    std::function<OpenedStore(const QString &folder)> open;
    // Whether a store opened afresh finds the change saveChange made.
    std::function<bool(const QString &folder)> changeIsOnDisk;
    // True for the stores that keep one entry per line: the bad line is expected to stay in the
    // file beside the new one, with no copy set aside.
    bool keepsDamagedLinesInPlace = false;
};

// What notice-reporting stores showed since the last take, as one text.
std::optional<QString> shown(StoreNotices &notices)
{
    const QStringList told = notices.take();
    // With nothing told, the answer is an empty string and not nullopt, since nullopt would read
    // as saved. Two notices become one text with a line break between them.
    return told.isEmpty() ? std::optional<QString>(QString()) : std::optional(told.join('\n'));
}

// Lets the static case functions reach the notices of the running row. It is set in init and
// cleared in cleanup, so failureOrSaved may be called with false only between the two.
StoreNotices *currentNotices = nullptr;

// The save runs while the argument is evaluated, so its notices are already there when they are
// taken.
std::optional<QString> failureOrSaved(bool saved)
{
    if (saved)
        return std::nullopt;
    return shown(*currentNotices);
}

// A fixed time, because the statistics case looks for the day 2026-03-05 by name.
QDateTime someDate()
{
    return QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
}

VocabularyEntry word(const QString &term)
{
    VocabularyEntry entry;
    entry.id = QUuid::createUuid();
    entry.term = term;
    entry.addedAt = someDate();
    return entry;
}

QByteArray damaged(const QByteArray &good, Damage damage)
{
    switch (damage) {
    case Damage::truncated:
        // Cuts in the middle of the structure. The settings text has 35 bytes, so 17 remain: the
        // section line and the word lirabel, a key without its equals sign.
        return good.left(good.size() / 2);
    case Damage::randomBytes: {
        // The fixed seed gives the same 300 bytes at each call. The test body calls damaged again
        // to look for them in the file, so a changing seed would break that check.
        QRandomGenerator random(25);
        QByteArray bytes(300, '\0');
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    case Damage::badUtf8Byte: {
        // Inside the first text value: the structure stays whole.
        QByteArray bytes = good;
        const qsizetype at = bytes.indexOf("Horla");
        // Replaces the o of Horla with 0xff, a byte that occurs nowhere in valid UTF-8. Quotes,
        // braces and line ends stay as they were, so only a check of the encoding notices the
        // damage.
        bytes[at + 1] = char(0xff);
        return bytes;
    }
    default:
        return good;
    }
}

// Creates the damaged state before the store is opened. Where permissions are taken away, the file
// is written first, while that is still possible.
void spoil(const QString &path, Damage damage, const QByteArray &good)
{
    switch (damage) {
    case Damage::folderInItsPlace:
        QVERIFY(QDir().mkpath(path));
        // The test body reads this file at the end to show that the folder was not emptied or
        // replaced.
        writeTestFile(path + "/inside", "kept");
        return;
    case Damage::fifoInItsPlace:
        // Whoever opens it to read waits for a writer that never comes.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    case Damage::noReadPermission:
        writeTestFile(path, good);
        // The owner can still write, so a store that ignored the failed read could overwrite
        // content it had not seen. The test makes sure that this does not happen.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        return;
    case Damage::readOnlyFolder:
        writeTestFile(path, good);
        // The file keeps its own permissions, but nothing can be created, renamed or removed
        // beside it. A save through a new file is refused, while writing into the existing file
        // may still work, so the test does not demand one outcome here. For a file at the top of
        // the test folder, that top folder itself is closed.
        QVERIFY(QFile::setPermissions(QFileInfo(path).absolutePath(),
            QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser));
        return;
    default:
        writeTestFile(path, damaged(good, damage));
    }
}

// Gives an empty array for a missing file, a file that cannot be opened and anything that is not a
// regular file, so an empty answer alone does not tell these apart.
QByteArray bytesAt(const QString &path)
{
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        return {}; // never wait on a FIFO
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists copies of any type: without the System filter, a FIFO that had been moved aside would not
// appear and the test would miss it.
QStringList copiesAside(const QString &path)
{
    const QFileInfo info(path);
    QStringList paths;
    for (const QString &name :
        info.absoluteDir().entryList({ info.fileName() + ".corrupt-*" }, QDir::AllEntries | QDir::System))
        paths << info.absoluteDir().filePath(name);
    return paths;
}

// Qt's system error texts are English; none may reach a French message.
const QRegularExpression englishSystemText(
    QStringLiteral("denied|permission|directory|no such|not a |read-only file|no space|unknown error"),
    QRegularExpression::CaseInsensitiveOption);

// Book 7 matches the file name 7.jsonl and the load(7) calls of the annotations case. The chapter
// is what tells the good mark from the added one.
BookAnnotation bookmark(const QString &chapter)
{
    BookAnnotation mark;
    mark.id = QUuid::createUuid();
    mark.bookID = 7;
    mark.kind = BookAnnotation::Kind::bookmark;
    mark.locator = "4";
    mark.chapter = chapter;
    mark.createdAt = someDate();
    return mark;
}

// The number of strokes identifies a drawing: the good file has one and the saved change has
// three. Each stroke starts one unit lower than the last, so with three they start at y 10, 11 and
// 12.
PageDrawing strokes(int count)
{
    PageDrawing drawing;
    for (int stroke = 0; stroke < count; ++stroke)
        drawing.strokes.append({ Qt::black, 2.0, { QPointF(10, 10 + stroke), QPointF(90, 40) } });
    return drawing;
}

// A drawing of one stroke, with a title for the damage to land in.
QByteArray titledDrawing()
{
    QJsonObject drawing = QJsonDocument::fromJson(strokes(1).dataRepresentation()).object();
    drawing.insert("title", "Horla");
    return QJsonDocument(drawing).toJson(QJsonDocument::Compact);
}

QByteArray catalogueWithOneBook()
{
    return R"([{"id":-1,"title":"Le Horla","authors":["Guy de Maupassant"],"format":"PDF",)"
           R"("fileName":"1.pdf","byteCount":3,"contentHash":"h1","addedOn":10}])";
}

} // namespace

// Lets QFETCH and addColumn carry these types. It specialises a template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(StoreCase)
Q_DECLARE_METATYPE(Damage)

// The one rule every store follows, tried with each kind of damage: an
// undecodable file is kept aside and the user told where; a file that cannot
// be read is left untouched and the user told; a change shows as saved only
// when it reached the disk, and every message is French.
class DamagedFileTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<StoreNotices> notices;

    static StoreCase catalogue()
    {
        return { "LocalLibrary/catalog.json", catalogueWithOneBook(),
            [](const QString &folder) {
                auto store = std::make_shared<LocalLibraryStore>(
                    folder + "/LocalLibrary", nullptr, folder + "/Positions");
                return OpenedStore { [store] { return store->books().size() == 1; },
                    [store] {
                        // Adds to the books the store holds instead of replacing them. After
                        // undecodable damage the list starts empty, and book -9 is the one the
                        // check looks for in both situations.
                        store->setBooks(store->books()
                            + QList { LocalBook(-9, "Nouveau", {}, "PDF", "9.pdf", 3, "h9", someDate()) });
                        return failureOrSaved(store->save());
                    },
                    store };
            },
            [](const QString &folder) {
                // A second store on the same folder has to read the file, so it cannot answer from
                // the memory of the first.
                LocalLibraryStore store(folder + "/LocalLibrary", nullptr, folder + "/Positions");
                return store.book(-9).has_value();
            } };
    }

    static StoreCase statistics()
    {
        return { "Stats/reading.json",
            R"({"goal":{"isEnabled":true,"minutesPerDay":30},"days":[{"day":"2026-03-04","seconds":60,)"
            R"("finishedBooks":[]}],"note":"Horla"})",
            [](const QString &folder) {
                // The clock and the time zone are passed in, so the 30 recorded below falls on
                // 2026-03-05 whatever the date of the run. The good file knows only 2026-03-04, so
                // finding the later day proves the change.
                auto store = std::make_shared<ReadingStatsStore>(
                    folder + "/Stats", QTimeZone(0), [] { return someDate(); });
                return OpenedStore { [store] { return store->days().size() == 1; },
                    [store]() -> std::optional<QString> {
                        store->record(30);
                        // The error is read after the save has ended and after events queued for
                        // this thread have run; read earlier, it could miss a failure still on its
                        // way.
                        store->waitForSaved();
                        QCoreApplication::processEvents();
                        return store->saveError();
                    },
                    store };
            },
            [](const QString &folder) {
                ReadingStatsStore store(folder + "/Stats", QTimeZone(0), [] { return someDate(); });
                return store.days().contains("2026-03-05");
            } };
    }

    static StoreCase positions()
    {
        return { "Positions/5-PDF.json", R"({"locator":"Horla-12","progression":0.5,"updatedAt":10})",
            [](const QString &folder) {
                auto store = std::make_shared<ReadingLocationStore>(
                    ServerCapabilities {}, std::nullopt, folder + "/Positions");
                return OpenedStore { [store] { return store->location(5, "PDF").has_value(); },
                    [store] {
                        return failureOrSaved(
                            store->save(ReadingLocation { "13", 0.6, someDate() }, 5, "PDF"));
                    },
                    store };
            },
            [](const QString &folder) {
                ReadingLocationStore store(ServerCapabilities {}, std::nullopt, folder + "/Positions");
                const auto location = store.location(5, "PDF");
                return location && location->locator == "13";
            } };
    }

    static StoreCase vocabulary()
    {
        return { "vocabulary.jsonl",
            QJsonDocument(word("Horla").toJson()).toJson(QJsonDocument::Compact) + '\n',
            [](const QString &folder) {
                auto store = std::make_shared<VocabularyStore>(folder + "/vocabulary.jsonl");
                return OpenedStore { [store] { return store->entries().size() == 1; },
                    [store] {
                        // Both answers are needed: a word accepted by add counts as saved only if
                        // the write did not fail either.
                        return failureOrSaved(store->add(word("nouveau")) && !store->lastWriteFailed());
                    },
                    store };
            },
            [](const QString &folder) {
                return VocabularyStore(folder + "/vocabulary.jsonl").contains("nouveau");
            },
            true };
    }

    static StoreCase translationCache()
    {
        // The cache's own key function names the entry, so the good file stays findable if the way
        // keys are made changes.
        const QString key = TranslationCache::key("Horla", "fr", "apertium");
        return { "translations.json",
            "{\"" + key.toLatin1() + "\":{\"text\":\"Le Horla\",\"engine\":\"apertium\",\"at\":10}}",
            [](const QString &folder) {
                auto cache = std::make_shared<TranslationCache>(folder + "/translations.json");
                return OpenedStore { [cache] { return cache->count() == 1; },
                    [cache] {
                        // The second argument, Hello, is the text that the check below looks up;
                        // Bonjour is what is stored for it.
                        cache->store("Bonjour", "Hello", "fr", "apertium");
                        return failureOrSaved(cache->save());
                    },
                    cache };
            },
            [](const QString &folder) {
                return TranslationCache(folder + "/translations.json")
                    .entry("Hello", "fr", "apertium")
                    .has_value();
            } };
    }

    static StoreCase annotations()
    {
        return { "Annotations/7.jsonl", bookmark("Horla").toJsonLine() + '\n',
            [](const QString &folder) {
                auto store = std::make_shared<AnnotationStore>(folder + "/Annotations");
                // Chooses the book before bookmarks are read or added, both here and in the check
                // below.
                store->load(7);
                return OpenedStore { [store] { return store->bookmarks().size() == 1; },
                    [store] { return failureOrSaved(store->add(bookmark("nouveau")).has_value()); }, store };
            },
            [](const QString &folder) {
                AnnotationStore store(folder + "/Annotations");
                store.load(7);
                const QList<BookAnnotation> marks = store.bookmarks();
                return std::any_of(marks.cbegin(), marks.cend(),
                    [](const BookAnnotation &mark) { return mark.chapter == QStringLiteral("nouveau"); });
            },
            true };
    }

    static StoreCase pageDrawings()
    {
        return { "Markup/7-0.drawing", titledDrawing(),
            [](const QString &folder) {
                auto store = std::make_shared<PDFMarkupStore>(folder + "/Markup");
                return OpenedStore { [store] { return store->drawing(7, 0).has_value(); },
                    [store] { return failureOrSaved(store->save(strokes(3), 7, 0)); }, store };
            },
            [](const QString &folder) {
                const auto drawing = PDFMarkupStore(folder + "/Markup").drawing(7, 0);
                return drawing && drawing->strokes.size() == 3;
            } };
    }

    static StoreCase signature()
    {
        return { "Signature/signature.drawing", titledDrawing(),
            [](const QString &folder) {
                auto store = std::make_shared<SignatureStore>(folder + "/Signature");
                return OpenedStore { [store] { return store->drawing().has_value(); },
                    [store] { return failureOrSaved(store->save(strokes(3))); }, store };
            },
            [](const QString &folder) {
                const auto drawing = SignatureStore(folder + "/Signature").drawing();
                return drawing && drawing->strokes.size() == 3;
            } };
    }

    static StoreCase settings()
    {
        return { "Lirabel.ini", "[General]\nlirabel.test.title=Horla\n",
            [](const QString &folder) {
                const QString path = folder + "/Lirabel.ini";
                // Passing a function instead of a ready object leaves unlessRefused free to look
                // at the path before a QSettings opens it. The result becomes a shared pointer
                // because both functions and the struct hold it.
                std::shared_ptr<QSettings> defaults
                    = SettingsFileCheck::checked(SettingsFileCheck::unlessRefused(
                        path, [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); }));
                return OpenedStore { [defaults] { return defaults->value("lirabel.test.title") == "Horla"; },
                    [defaults] {
                        defaults->setValue("lirabel.test.changed", true);
                        // QSettings delays its writing, so without sync the status would say
                        // nothing about this change.
                        defaults->sync();
                        return failureOrSaved(defaults->status() == QSettings::NoError);
                    },
                    defaults };
            },
            // The file itself: QSettings objects of one process share what they hold.
            [](const QString &folder) {
                return bytesAt(folder + "/Lirabel.ini").contains("lirabel.test.changed");
            } };
    }

private slots:
    // A failure here stops the whole class. As root, the permission rows would read and write what
    // they expect to be refused.
    void initTestCase() { QVERIFY2(runsAsPlainUser, "root could not be given up"); }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        notices = std::make_unique<StoreNotices>();
        currentNotices = notices.get();
    }
    void cleanup()
    {
        // Back to a folder the environment can remove.
        for (const char *folder : { "LocalLibrary", "Stats", "Positions", "Annotations", "Markup", "Signature", "" }) {
            // Folders that the row did not create make this call fail, which does no harm. The
            // empty name stands for the top folder, closed when a store keeps its file directly
            // there.
            QFile::setPermissions(env->path(folder),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        }
        // Cleared before the notices are destroyed, so the pointer does not outlive them.
        currentNotices = nullptr;
        notices.reset();
        env.reset();
    }

    void everyStoreFollowsTheRule_data()
    {
        QTest::addColumn<StoreCase>("store");
        QTest::addColumn<Damage>("damage");
        const QList<std::pair<const char *, StoreCase>> stores { { "catalogue", catalogue() },
            { "statistics", statistics() }, { "positions", positions() }, { "vocabulary", vocabulary() },
            { "translation cache", translationCache() }, { "settings", settings() },
            { "annotations", annotations() }, { "page drawings", pageDrawings() },
            { "signature", signature() } };
        const QList<std::pair<const char *, Damage>> damages { { "truncated", Damage::truncated },
            { "random bytes", Damage::randomBytes }, { "one bad UTF-8 byte", Damage::badUtf8Byte },
            { "a folder in its place", Damage::folderInItsPlace },
            { "a FIFO in its place", Damage::fifoInItsPlace },
            { "no read permission", Damage::noReadPermission },
            { "read-only folder", Damage::readOnlyFolder } };
        // Nine stores and seven kinds of damage give 63 rows, with names such as "positions,
        // truncated".
        for (const auto &[storeName, store] : stores) {
            for (const auto &[damageName, damage] : damages)
                QTest::addRow("%s, %s", storeName, damageName) << store << damage;
        }
    }

    void everyStoreFollowsTheRule()
    {
        QFETCH(StoreCase, store);
        QFETCH(Damage, damage);
        const QString path = env->path(store.relativePath);
        spoil(path, damage, store.goodBytes);
        // Empty for a folder, a FIFO or a file without read permission; the comparison below uses
        // it for undecodable files only.
        const QByteArray before = bytesAt(path);
        const QString nativePath = QDir::toNativeSeparators(path);

        OpenedStore opened = store.open(env->root());
        // The content is asked for before the notices are taken, so a store that reads its file at
        // the first question has also met the damage by then. Only the read-only folder leaves
        // good content to show.
        QCOMPARE(opened.showsContent(), damage == Damage::readOnlyFolder);
        // Taking the notices here separates what opening said from what saving says.
        const QString toldAtStart = notices->take().join('\n');
        const QStringList aside = copiesAside(path);

        if (isUndecodable(damage) && !store.keepsDamagedLinesInPlace) {
            QCOMPARE(aside.size(), 1);
            // The copy has to hold the damaged bytes unchanged, since they may be all that is left
            // of the user's data.
            QCOMPARE(bytesAt(aside.first()), before);
            QVERIFY2(toldAtStart.contains(QDir::toNativeSeparators(aside.first())), qPrintable(toldAtStart));
        } else if (isUndecodable(damage)) {
            // The damaged line stays where it is, so the notice names the file itself and not a
            // copy.
            QCOMPARE(aside, QStringList());
            QVERIFY2(toldAtStart.contains(nativePath), qPrintable(toldAtStart));
        } else if (damage != Damage::readOnlyFolder) {
            QCOMPARE(aside, QStringList());
            QVERIFY2(toldAtStart.contains(nativePath), qPrintable(toldAtStart));
        }

        const std::optional<QString> failure = opened.saveChange();
        // Releases the store before the disk is examined, so the check does not run beside a live
        // one.
        opened = {};
        // A failed save may add no notice when the one at the start already covered it, so both
        // texts count together. If both are empty, only the line break remains and trimmed removes
        // it.
        const QString told = toldAtStart + '\n' + failure.value_or(QString());
        QVERIFY2(!told.contains(englishSystemText), qPrintable(told));
        // Told when the change failed, or already at the start that changes would fail.
        if (failure)
            QVERIFY2(!told.trimmed().isEmpty(), "a change that was not saved must say so");
        // Compares in both directions: a change called saved has to be found, and a change called
        // failed must not be.
        QCOMPARE(!failure.has_value(), store.changeIsOnDisk(env->root()));

        if (isUndecodable(damage)) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            // The damage is computed again and gives the same bytes. Whitespace at the ends is
            // trimmed, because a store may end the damaged line differently when it adds the next
            // one.
            if (store.keepsDamagedLinesInPlace)
                QVERIFY(bytesAt(path).contains(damaged(store.goodBytes, damage).trimmed()));
        } else if (damage != Damage::readOnlyFolder) {
            // The read-only folder reaches neither branch: there, the comparison with the disk
            // above decides.
            QVERIFY2(failure.has_value(), "nothing may be written over a file that could not be read");
            QCOMPARE(copiesAside(path), QStringList());
        }
        if (damage == Damage::folderInItsPlace)
            QCOMPARE(bytesAt(path + "/inside"), QByteArray("kept"));
        if (damage == Damage::fifoInItsPlace) {
            struct stat status {
            };
            // Looks at the entry without opening it, since opening a FIFO to read would wait.
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        }
        if (damage == Damage::noReadPermission) {
            // Reading is allowed again first; otherwise bytesAt would answer with an empty array
            // and the comparison would fail even for an untouched file.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(bytesAt(path), store.goodBytes);
        }
    }

    // A valid file is valid however it ends; an empty one keeps nothing but is told.
    void settingsFileIsJudgedByItsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // One expectation for two checks: a kept file has neither a copy aside nor a notice, and a
        // rejected one has both.
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("title");
        QTest::newRow("written by QSettings")
            << QByteArray("[General]\nlirabel.test.title=Horla\n") << true << "Horla";
        QTest::newRow("hand edit, no final line break")
            << QByteArray("[General]\nlirabel.test.title=Horla") << true << "Horla";
        // The last line has a key but no equals sign, which sets it apart from the row above,
        // where only the final line break is absent.
        QTest::newRow("cut in a key") << QByteArray("[General]\nlirabel.test.ti") << false << "";
    }
    void settingsFileIsJudgedByItsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, kept);
        QFETCH(QString, title);
        const QString path = env->path("Lirabel.ini");
        writeTestFile(path, bytes);
        const std::unique_ptr<QSettings> defaults
            = SettingsFileCheck::checked(std::make_unique<QSettings>(path, QSettings::IniFormat));
        QCOMPARE(defaults->value("lirabel.test.title").toString(), title);
        QCOMPARE(copiesAside(path).isEmpty(), kept);
        QCOMPARE(notices->take().isEmpty(), kept);
    }

    void emptySettingsFileIsTold()
    {
        const QString path = env->path("Lirabel.ini");
        writeTestFile(path, QByteArray());
        const std::unique_ptr<QSettings> defaults
            = SettingsFileCheck::checked(std::make_unique<QSettings>(path, QSettings::IniFormat));
        const QString told = notices->take().join('\n');
        // The notice has to name the file and say in French that it is empty.
        QVERIFY2(told.contains(QDir::toNativeSeparators(path)) && told.contains("vide"), qPrintable(told));
        QCOMPARE(copiesAside(path), QStringList());
    }
};

LIRABEL_TEST(DamagedFileTests);
#include "tst_DamagedFiles.moc"
