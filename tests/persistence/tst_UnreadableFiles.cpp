#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// What lies at a path, enough to tell whether anything replaced or changed it:
// an atomic save would bring a new inode, an overwrite new bytes.
struct OnDisk {
    bool exists = false;
    mode_t type = 0;
    ino_t inode = 0;
    QByteArray bytes;
    bool operator==(const OnDisk &) const = default;
};

OnDisk onDisk(const QString &path)
{
    struct stat info {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    OnDisk result { true, mode_t(info.st_mode & S_IFMT), info.st_ino, {} };
    QFile file(path);
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        result.bytes = file.readAll();
    return result;
}

char *toString(const OnDisk &state)
{
    return qstrdup(state.exists ? qPrintable(QStringLiteral("type %1, inode %2, bytes \"%3\"")
                                                 .arg(state.type, 0, 8)
                                                 .arg(state.inode)
                                                 .arg(QString::fromLatin1(state.bytes.left(80))))
                                : "nothing");
}

// One store: the file it keeps aside, how to make that file unreadable, and a
// save through the store's own road, answering whether it reported success.
struct UnreadableFileCase {
    QString relativePath;
    std::function<void(const QString &path)> spoil;
    std::function<bool(const QString &folder)> save;
};

std::function<void(const QString &)> withBytes(const QByteArray &bytes)
{
    return [bytes](const QString &path) { writeTestFile(path, bytes); };
}

// The paths of the copies kept aside of path, whatever their kind.
QStringList copiesSetAside(const QString &path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    QStringList paths;
    for (const QString &name :
        folder.entryList({ info.fileName() + ".corrupt-*" }, QDir::AllEntries | QDir::System | QDir::Hidden))
        paths << folder.filePath(name);
    return paths;
}

bool failToRename(const QString &, const QString &)
{
    return false;
}

// Puts a rename in moveAside for the life of the guard.
struct MoveAsideRename {
    JsonFile::RenameFunction previous;
    explicit MoveAsideRename(JsonFile::RenameFunction rename)
        : previous(JsonFile::setMoveAsideRename(rename))
    {
    }
    ~MoveAsideRename() { JsonFile::setMoveAsideRename(previous); }
};

} // namespace

Q_DECLARE_METATYPE(UnreadableFileCase)

class UnreadableFileTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    void everyStore()
    {
        QTest::addColumn<UnreadableFileCase>("store");
        QTest::newRow("positions") << UnreadableFileCase { "Positions/5-PDF.json",
            withBytes("{\"locator\": \"12\", \"updatedAt"), [](const QString &folder) {
                ReadingLocationStore store({}, std::nullopt, folder + "/Positions");
                return store.save(ReadingLocation { "13", 0.5, QDateTime::currentDateTimeUtc() }, 5, "pdf");
            } };
        QTest::newRow("on-device catalogue") << UnreadableFileCase { "LocalLibrary/catalog.json",
            withBytes("[{\"id\": -1, \"title\": \"Le Horla\", \"auth"), [](const QString &folder) {
                LocalLibraryStore store(folder + "/LocalLibrary", nullptr, folder + "/Positions");
                store.setBooks({ LocalBook(
                    -2, "Nouveau", {}, "PDF", "2.pdf", 3, "h2", QDateTime::currentDateTimeUtc()) });
                QString error;
                return store.save(&error);
            } };
        QTest::newRow("downloads") << UnreadableFileCase { "Downloaded/catalog.json",
            withBytes("\x89PNG\r\n\x1a\n garbage"), [](const QString &folder) {
                DownloadedBookStore store(BookFileStore(folder + "/Books"), folder + "/Downloaded");
                return store.save();
            } };
        QTest::newRow("translation cache") << UnreadableFileCase { "translations.json",
            withBytes("{\"9f2c\": {\"text\": \"Bonjour\", \"engine\": \"apert"), [](const QString &folder) {
                TranslationCache cache(folder + "/translations.json");
                cache.store("Hello", "Bonjour", "fr", "apertium");
                return cache.save();
            } };
    }

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void whenTheMoveFailsNothingIsWrittenOverTheFile_data() { everyStore(); }
    void whenTheMoveFailsNothingIsWrittenOverTheFile()
    {
        QFETCH(UnreadableFileCase, store);
        const QString path = env->path(store.relativePath);
        store.spoil(path);
        const OnDisk before = onDisk(path);
        QVERIFY(before.exists);

        const MoveAsideRename failing(failToRename);
        QVERIFY2(!store.save(env->root()), "the save must report that it wrote nothing");
        QCOMPARE(onDisk(path), before);
        QCOMPARE(copiesSetAside(path), QStringList());
    }

    // The same fixture with a working move: the file really is one the store
    // keeps aside, so the failure above comes from the move and nothing else.
    void whenTheMoveWorksTheFileIsKeptAsideAndTheSaveSucceeds_data() { everyStore(); }
    void whenTheMoveWorksTheFileIsKeptAsideAndTheSaveSucceeds()
    {
        QFETCH(UnreadableFileCase, store);
        const QString path = env->path(store.relativePath);
        store.spoil(path);
        const OnDisk before = onDisk(path);

        QVERIFY(store.save(env->root()));
        const QStringList aside = copiesSetAside(path);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(onDisk(aside.first()), before);
        // Reading places are written off the GUI thread: once written.
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFileInfo(path).isFile());
    }
};

LIRABEL_TEST(UnreadableFileTests);
#include "tst_UnreadableFiles.moc"
