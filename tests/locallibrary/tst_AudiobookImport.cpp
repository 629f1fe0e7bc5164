/*
 * Imports folders and loose files into a LocalLibraryStore and checks the resulting book record,
 * the numbered copies and track list in its folder, and the error given when an import is refused.
 * One untagged tone is made once by ffmpeg; most tests copy it under telling names, and those
 * about tags, artwork or chapters make their own files. A test gets its own environment and store
 * from init, and cleanup drops the store before the folders it works in. Imports run through
 * futures: import waits for the end whatever the outcome, and importOK builds on it to hand back
 * the book.
 */
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "tests/locallibrary/TestLibraryFiles.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

using namespace TestLibraryFiles;

// Audiobook imports from folders and loose files, on files made by ffmpeg.
class AudiobookImportTests : public QObject
{
    Q_OBJECT

    TestEnvironment shared;
    // Lives in the shared environment, not in env, because it must outlast each test's folders;
    // tests copy it and leave it unchanged.
    QString plainMp3;
    std::unique_ptr<TestEnvironment> env;
    // Declared after env so that it is destroyed first even without cleanup; its root and
    // positions folder lie inside env.
    std::unique_ptr<LocalLibraryStore> store;

    QString libraryRoot() const { return env->path(QStringLiteral("LocalLibrary")); }

    // Copies of the untagged tone under the given names.
    QStringList plainFiles(const QString &folder, const QStringList &names)
    {
        // The paths come back in the order of the names, not sorted, so a test can hand the import
        // a scrambled selection.
        QStringList paths;
        for (const QString &name : names) {
            const QString path = env->path(folder + QLatin1Char('/') + name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            // QFile::copy does not overwrite, so repeating a name within one folder aborts the
            // run. The bytes are MP3 whatever the extension says, .txt and .m4b included.
            if (!QFile::copy(plainMp3, path))
                qFatal("cannot copy the fixture");
            paths.append(path);
        }
        return paths;
    }

    // The future returned is finished but may hold a failure, which the refusal tests read with
    // importError. A hang ends the whole run, since no later check would mean anything.
    QFuture<LocalBook> import(const QStringList &locations)
    {
        const QFuture<LocalBook> future = store->importAudiobook(locations);
        if (!finish(future))
            qFatal("import did not finish");
        return future;
    }

    LocalBook importOK(const QStringList &locations)
    {
        // On failure the reason is printed and an empty book returned, so the caller's comparisons
        // fail with the cause in the log; result() is not asked of a failed import.
        const QFuture<LocalBook> future = import(locations);
        const QString failed = failure(future);
        if (!failed.isEmpty())
            qWarning("%s", qPrintable(failed));
        return failed.isEmpty() ? future.result() : LocalBook();
    }

    // For an audiobook the store's file is a folder, which holds the copies and tracks.json.
    QString folderOf(const LocalBook &book) const { return store->fileURL(book); }

    QStringList copies(const LocalBook &book) const
    {
        // Lists every plain file, sorted by name, so comparing it with an exact list also catches
        // leftovers.
        return QDir(folderOf(book)).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, since every test relies on the tone made below.
        if (!AudioFixtures::available())
            QSKIP("ffmpeg is not installed");
        plainMp3 = shared.path(QStringLiteral("plain.mp3"));
        QCOMPARE(AudioFixtures::make(plainMp3, AudioFixtures::Recipe {}), QString());
    }

    void init()
    {
        // The environment comes first because libraryRoot() reads env for the store's paths.
        env = std::make_unique<TestEnvironment>();
        store = std::make_unique<LocalLibraryStore>(
            libraryRoot(), nullptr, env->path(QStringLiteral("Positions")));
    }

    void cleanup()
    {
        // The store goes while its folders still exist.
        store.reset();
        env.reset();
    }

    void folderNameGivesAuthorAndTitle()
    {
        // The second track is created first, so the order checked below cannot come from creation
        // order. The folder name is split at " - " into author and title, and the track titles
        // lose their number: "01 - Début.mp3" gives "Début".
        plainFiles(QStringLiteral("Veviza Raru - Les Misérables"), { "02 - Suite.mp3", "01 - Début.mp3" });
        const LocalBook book = importOK({ env->path(QStringLiteral("Veviza Raru - Les Misérables")) });
        // On-device ids count down from -1, and the folder takes the number without its sign: -1
        // gives "1.audiobook".
        QCOMPARE(book.id, -1);
        QCOMPARE(book.title, QStringLiteral("Les Misérables"));
        QCOMPARE(book.authors, QStringList { "Veviza Raru" });
        QCOMPARE(book.format, QStringLiteral("AUDIOBOOK"));
        QCOMPARE(book.fileName, QStringLiteral("1.audiobook"));
        // Only the audio counts: two copies of the tone, without tracks.json.
        QCOMPARE(book.byteCount, 2 * QFileInfo(plainMp3).size());
        QCOMPARE(copies(book), (QStringList { "001.mp3", "002.mp3", "tracks.json" }));
        const std::optional<Audiobook> audiobook = Audiobook::load(folderOf(book));
        QVERIFY(audiobook);
        QCOMPARE(audiobook->tracks.size(), 2);
        QCOMPARE(audiobook->tracks[0].title, QStringLiteral("Début"));
        QCOMPARE(audiobook->tracks[0].file, QStringLiteral("001.mp3"));
        QCOMPARE(audiobook->tracks[1].title, QStringLiteral("Suite"));
        QVERIFY(audiobook->tracks[1].duration.has_value());
        QCOMPARE(store->books().first(), book);
        // The tone carries no artwork, so no cover file may appear.
        QVERIFY(!QFile::exists(store->coverURL(book.id)));
    }

    void firstFileTagsWin()
    {
        const QString folder = env->path(QStringLiteral("Veviza Raru - Les Misérables"));
        AudioFixtures::Recipe first;
        // Three sources compete for the title: this album tag, the second file's album and the
        // folder name. Only the first file's tags may show in the book.
        first.tags = { { "album", "Les Misérables, tome 1" }, { "album_artist", "V. Raru" },
            { "title", "Ouverture" } };
        first.coverPng = AudioFixtures::png(16);
        AudioFixtures::Recipe second;
        second.tags = { { "album", "Autre album" }, { "album_artist", "Autre auteur" } };
        QCOMPARE(AudioFixtures::make(QDir(folder).filePath("01.mp3"), first), QString());
        QCOMPARE(AudioFixtures::make(QDir(folder).filePath("02.mp3"), second), QString());
        const LocalBook book = importOK({ folder });
        QCOMPARE(book.title, QStringLiteral("Les Misérables, tome 1"));
        QCOMPARE(book.authors, QStringList { "V. Raru" });
        QCOMPARE(Audiobook::load(folderOf(book))->tracks[0].title, QStringLiteral("Ouverture"));
        // The artwork becomes the cover unchanged, PNG as it is.
        QFile cover(store->coverURL(book.id));
        QVERIFY(cover.open(QIODevice::ReadOnly));
        QCOMPARE(cover.readAll(), first.coverPng);
    }

    void folderWithoutDashHasNoAuthor()
    {
        // With no " - " to split at, the whole folder name is the title.
        plainFiles(QStringLiteral("Contes"), { "a.mp3" });
        const LocalBook book = importOK({ env->path(QStringLiteral("Contes")) });
        QCOMPARE(book.title, QStringLiteral("Contes"));
        QVERIFY(book.authors.isEmpty());
    }

    void looseFilesInNaturalOrder()
    {
        // Sorted as text, 10 would come before 2; natural order compares the numbers and gives 1,
        // 2, 10. The capital extension still counts as audio, while notes.txt is left out although
        // its bytes are MP3.
        QStringList files = plainFiles(QStringLiteral("picked"), { "10.mp3", "2.mp3", "1.MP3" });
        files.append(plainFiles(QStringLiteral("picked"), { "notes.txt" }));
        const LocalBook book = importOK(files);
        QCOMPARE(book.title, QStringLiteral("picked"));
        QCOMPARE(copies(book), (QStringList { "001.mp3", "002.mp3", "003.mp3", "tracks.json" }));
        QStringList titles;
        const Audiobook audiobook = *Audiobook::load(folderOf(book));
        for (const Audiobook::Track &track : audiobook.tracks)
            titles.append(track.title);
        // The copies are renamed 001 to 003, so only the titles show which source took which
        // place.
        QCOMPARE(titles, (QStringList { "1", "2", "10" }));
    }

    void looseFilesKeepTheirExtensionLowerCased()
    {
        // The skipped notes.txt leaves no gap in the numbering: b.M4A becomes 002.m4a, not 003.
        const QStringList files = plainFiles(QStringLiteral("Contes"), { "a.mp3", "notes.txt", "b.M4A" });
        const LocalBook book = importOK(files);
        QCOMPARE(book.title, QStringLiteral("Contes"));
        QCOMPARE(copies(book), (QStringList { "001.mp3", "002.m4a", "tracks.json" }));
    }

    void singleLooseFileNamesTheBook()
    {
        // A file picked alone gives its own base name, not that of its folder "x".
        const LocalBook book = importOK(plainFiles(QStringLiteral("x"), { "Conte.m4b" }));
        QCOMPARE(book.title, QStringLiteral("Conte"));
        QCOMPARE(copies(book), (QStringList { "001.m4b", "tracks.json" }));
    }

    void embeddedChaptersBecomeTracks()
    {
        AudioFixtures::Recipe recipe;
        // Six seconds hold three chapters of two seconds each; the middle one has a blank title to
        // bring out the fallback name.
        recipe.seconds = 6;
        recipe.chapters = { { 0, 2, QStringLiteral("01 - Prologue") }, { 2, 4, QStringLiteral(" ") },
            { 4, 6, QStringLiteral("Fin") } };
        const QString path = env->path(QStringLiteral("Livre.m4b"));
        QCOMPARE(AudioFixtures::make(path, recipe), QString());
        const LocalBook book = importOK({ path });
        const Audiobook audiobook = *Audiobook::load(folderOf(book));
        QCOMPARE(audiobook.tracks.size(), 3);
        // All the tracks share this one copy and are told apart by their start within it.
        QCOMPARE(audiobook.tracks[0].file, QStringLiteral("001.m4b"));
        QCOMPARE(audiobook.tracks[0].title, QStringLiteral("Prologue"));
        // Times may be off by 50 ms. Each value_or fallback in the checks lies outside that
        // margin, so a missing value fails too: here a missing duration gives |0 - 2| = 2.
        QVERIFY2(qAbs(audiobook.tracks[0].duration.value_or(0) - 2.0) < 0.05,
            qPrintable(QString::number(audiobook.tracks[0].duration.value_or(-1))));
        QVERIFY(qAbs(audiobook.tracks[0].start.value_or(-1)) < 0.05);
        // A blank chapter title is replaced by the name "Livre" and the chapter's position,
        // counted from 1.
        QCOMPARE(audiobook.tracks[1].title, QStringLiteral("Livre — 2"));
        QVERIFY(qAbs(audiobook.tracks[2].start.value_or(0) - 4.0) < 0.05);
        QCOMPARE(audiobook.tracks[2].file, QStringLiteral("001.m4b"));
    }

    void sameFolderTwiceIsRefused()
    {
        plainFiles(QStringLiteral("Contes"), { "a.mp3", "b.mp3" });
        const LocalBook first = importOK({ env->path(QStringLiteral("Contes")) });
        // The trailing slash spells the path differently; it must still be known as the same
        // folder.
        const QFuture<LocalBook> again = import({ env->path(QStringLiteral("Contes/")) });
        QCOMPARE(importError(again), LocalImportError::alreadyImported(first.title));
        // The refused import may not leave a second folder behind, not even an empty one.
        QCOMPARE(QDir(store->filesDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { "1.audiobook" });
        QCOMPARE(store->books().size(), 1);
    }

    // A catalogue rebuilt from the copies still knows the folder they came from.
    void sameFolderIsRefusedAfterTheCatalogueIsRebuilt()
    {
        plainFiles(QStringLiteral("Contes"), { "a.mp3", "b.mp3" });
        importOK({ env->path(QStringLiteral("Contes")) });
        // The first store is gone before its catalogue is overwritten, so the next one has only
        // the damaged file and the copies to start from.
        store.reset();
        QFile catalogue(QDir(libraryRoot()).filePath(QStringLiteral("catalog.json")));
        QVERIFY(catalogue.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(catalogue.write("\x89 not a catalogue") > 0);
        catalogue.close();
        store = std::make_unique<LocalLibraryStore>(
            libraryRoot(), nullptr, env->path(QStringLiteral("Positions")));
        // The rebuilt book may turn up after the constructor returns, so this polls while events
        // run.
        QTRY_COMPARE(store->books().size(), 1);
        const QFuture<LocalBook> again = import({ env->path(QStringLiteral("Contes")) });
        // The title is read from the rebuilt catalogue, as that is the one the refusal has to
        // quote.
        QCOMPARE(importError(again), LocalImportError::alreadyImported(store->books().first().title));
        QCOMPARE(store->books().size(), 1);
    }

    void noAudio_data()
    {
        // The name is what the error must quote: the folder's own, or "Livre audio" when no
        // location gives one.
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder without audio") << true << "Vide";
        QTest::newRow("empty request") << false << "Livre audio";
    }

    void noAudio()
    {
        QFETCH(bool, withFolder);
        QFETCH(QString, name);
        QStringList locations;
        if (withFolder) {
            writeTestFile(env->path(QStringLiteral("Vide/notes.txt")), "rien");
            locations.append(env->path(QStringLiteral("Vide")));
        }
        QCOMPARE(importError(import(locations)), LocalImportError::noAudio(name));
        QVERIFY(store->books().isEmpty());
    }

    void failedCopyLeavesNothing()
    {
        QStringList files = plainFiles(QStringLiteral("Contes"), { "1.mp3", "3.mp3" });
        // A dangling link: listed as an audio file, counted 0 bytes, cannot be copied.
        const QString broken = env->path(QStringLiteral("Contes/2.mp3"));
        QVERIFY(QFile::link(env->path(QStringLiteral("nowhere.mp3")), broken));
        // Placed between two good files, so that the failure comes with a copy already made and
        // there is something to undo.
        files.insert(1, broken);
        // The error names the book, "Contes", not the file that failed.
        QCOMPARE(importError(import(files)), LocalImportError::unreadable("Contes"));
        QVERIFY(store->books().isEmpty());
        QVERIFY(QDir(store->filesDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void concurrentAudiobooksUseTheirOwnFolders()
    {
        plainFiles(QStringLiteral("A"), { "1.mp3", "2.mp3" });
        plainFiles(QStringLiteral("B"), { "x.mp3" });
        // Both imports start before either is waited for, so the second must not take the id or
        // folder of the first.
        const QFuture<LocalBook> first = store->importAudiobook({ env->path(QStringLiteral("A")) });
        const QFuture<LocalBook> second = store->importAudiobook({ env->path(QStringLiteral("B")) });
        QVERIFY(finish(first) && finish(second));
        QCOMPARE(first.result().id, -1);
        QCOMPARE(second.result().id, -2);
        // Numbering starts again at 001 in each book's folder.
        QCOMPARE(copies(first.result()), (QStringList { "001.mp3", "002.mp3", "tracks.json" }));
        QCOMPARE(copies(second.result()), (QStringList { "001.mp3", "tracks.json" }));
    }

    void removalDeletesTheWholeFolder()
    {
        plainFiles(QStringLiteral("Contes"), { "a.mp3" });
        const LocalBook book = importOK({ env->path(QStringLiteral("Contes")) });
        // Makes sure there was a folder to delete; otherwise the check after the removal would
        // prove nothing.
        QVERIFY(QFileInfo(folderOf(book)).isDir());
        store->remove(book);
        QVERIFY(!QFileInfo::exists(folderOf(book)));
        QVERIFY(store->books().isEmpty());
    }
};

LIRABEL_TEST(AudiobookImportTests);
#include "tst_AudiobookImport.moc"
