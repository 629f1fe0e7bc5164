#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/LocalLibraryWriteError.h"
#include "tests/locallibrary/TestLibraryFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace TestLibraryFiles;

// Import of book files, identifiers, the catalogue and removal.
class LocalLibraryStoreTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    QString libraryRoot() const { return env->path(QStringLiteral("LocalLibrary")); }
    QString positions() const { return env->path(QStringLiteral("Positions")); }
    std::unique_ptr<LocalLibraryStore> makeStore() const
    {
        return std::make_unique<LocalLibraryStore>(libraryRoot(), nullptr, positions());
    }
    QString source(const QString &name, const QByteArray &bytes) const
    {
        const QString path = env->path(QStringLiteral("picked/") + name);
        writeTestFile(path, bytes);
        return path;
    }
    LocalBook importOK(LocalLibraryStore &store, const QString &path)
    {
        const QFuture<LocalBook> future = store.importFile(path);
        if (!finish(future))
            qFatal("import did not finish");
        const QString failed = failure(future);
        if (!failed.isEmpty())
            qWarning("%s", qPrintable(failed));
        return failed.isEmpty() ? future.result() : LocalBook();
    }
    QStringList filesIn(const QString &relative) const
    {
        return QDir(QDir(libraryRoot()).filePath(relative))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void firstImportsTakeDescendingIds()
    {
        auto store = makeStore();
        const LocalBook first = importOK(*store, source("Roman.PDF", rawPdf({ { 600, 900 } })));
        QCOMPARE(first.id, -1);
        QCOMPARE(first.fileName, QStringLiteral("1.pdf"));
        QCOMPARE(first.format, QStringLiteral("PDF"));
        QCOMPARE(first.title, QStringLiteral("Roman"));
        QCOMPARE(readTestFile(store->fileURL(first)), readTestFile(env->path("picked/Roman.PDF")));
        QCOMPARE(first.contentHash.size(), 64);
        const LocalBook second = importOK(*store, source("b.txt", "texte"));
        QCOMPARE(second.id, -2);
        QCOMPARE(store->books().first(), second);
        QCOMPARE(store->totalByteCount(), first.byteCount + 5);
        QCOMPARE(store->libraryBooks().first().id, -2);

        // The catalogue on disk has the eight keys and reads back the same.
        const QJsonArray saved
            = QJsonDocument::fromJson(readTestFile(QDir(libraryRoot()).filePath("catalog.json"))).array();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0).toObject().keys(),
            (QStringList {
                "addedOn", "authors", "byteCount", "contentHash", "fileName", "format", "id", "title" }));
        QCOMPARE(makeStore()->books(), store->books());
    }

    void freedLowestIdIsReused()
    {
        auto store = makeStore();
        for (const char *name : { "a.txt", "b.txt", "c.txt" })
            importOK(*store, source(name, name));
        store->remove(*store->book(-3));
        QCOMPARE(importOK(*store, source("d.txt", "d")).id, -3);
        store->remove(*store->book(-1));
        QCOMPARE(importOK(*store, source("e.txt", "e")).id, -4);
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refused"); // null: accepted
        QTest::addColumn<QString>("format");
        QTest::newRow("md mixed case") << "Notes.Md" << QString() << "MD";
        QTest::newRow("htmlz") << "page.htmlz" << QString() << "HTMLZ";
        QTest::newRow("epub") << "livre.epub" << QString() << "EPUB";
        QTest::newRow("mobi") << "livre.mobi"
                              << "mobi" << QString();
        QTest::newRow("no extension") << "LISEZMOI"
                                      << "" << QString();
    }

    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, refused);
        QFETCH(QString, format);
        auto store = makeStore();
        const QFuture<LocalBook> future = store->importFile(source(name, "contenu"));
        QVERIFY(finish(future));
        if (refused.isNull()) {
            const LocalBook book = future.result();
            QCOMPARE(book.format, format);
            QVERIFY(book.fileName.endsWith(QLatin1Char('.') + format.toLower()));
            QCOMPARE(book.title, QFileInfo(name).completeBaseName());
            QVERIFY(book.authors.isEmpty());
            QVERIFY(!QFile::exists(store->coverURL(book.id)));
        } else {
            QCOMPARE(importError(future), LocalImportError::unsupportedFormat(refused));
            QVERIFY(store->books().isEmpty());
        }
    }

    void errorTexts()
    {
        QCOMPARE(LocalImportError::unsupportedFormat("mobi").localizedDescription(),
            QStringLiteral("Lirabel ne sait pas ouvrir un fichier .mobi. Les formats Kindle demandent une "
                           "conversion, donc un serveur Calibre."));
        QCOMPARE(LocalImportError::alreadyImported("Roman").localizedDescription(),
            QStringLiteral("«\u00a0Roman\u00a0» est déjà dans la bibliothèque."));
        QCOMPARE(LocalImportError::unreadable("a.pdf").localizedDescription(),
            QStringLiteral("Fichier illisible\u00a0: a.pdf"));
        QCOMPARE(LocalImportError::noAudio("Contes").localizedDescription(),
            QStringLiteral("Aucun fichier audio lisible dans «\u00a0Contes\u00a0»."));
        QCOMPARE(LocalImportError::missing("phare.pdf").localizedDescription(),
            QStringLiteral("Fichier introuvable\u00a0: phare.pdf"));
    }

    // Nothing at the path is told missing, not unreadable.
    void missingFileIsToldMissing()
    {
        auto store = makeStore();
        const QFuture<LocalBook> future = store->importFile(env->path("picked/absent.pdf"));
        QVERIFY(finish(future));
        QCOMPARE(importError(future), LocalImportError::missing("absent.pdf"));
        QVERIFY(filesIn("Files").isEmpty());
    }

    void sameContentIsRefused()
    {
        auto store = makeStore();
        const LocalBook first = importOK(*store, source("Premier.txt", "mêmes octets"));
        const QByteArray catalogue = readTestFile(QDir(libraryRoot()).filePath("catalog.json"));
        for (const char *name : { "Premier.txt", "Autre nom.txt" }) {
            const QFuture<LocalBook> future = store->importFile(source(name, "mêmes octets"));
            QVERIFY(finish(future));
            QCOMPARE(importError(future), LocalImportError::alreadyImported(first.title));
        }
        QCOMPARE(store->books(), QList<LocalBook> { first });
        QCOMPARE(filesIn("Files"), QStringList { "1.txt" });
        QCOMPARE(readTestFile(QDir(libraryRoot()).filePath("catalog.json")), catalogue);
    }

    void pdfMetadata_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("authors");
        QTest::newRow("trimmed title")
            << rawPdf({ { 600, 900 } }, "  Les Misérables \n", "Veviza Raru, Rudo Roravaz")
            << "Les Misérables" << QStringList { "Veviza Raru, Rudo Roravaz" };
        QTest::newRow("blank title") << rawPdf({ { 600, 900 } }, " \n ", "  ") << "Fichier" << QStringList {};
        QTest::newRow("no info") << rawPdf({ { 600, 900 } }) << "Fichier" << QStringList {};
    }

    void pdfMetadata()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, title);
        QFETCH(QStringList, authors);
        auto store = makeStore();
        const LocalBook book = importOK(*store, source("Fichier.pdf", pdf));
        QCOMPARE(book.title, title);
        QCOMPARE(book.authors, authors);
    }

    void pdfCoverKeepsThePageProportions()
    {
        auto store = makeStore();
        const LocalBook book = importOK(*store, source("Dessin.pdf", writerPdf({ 600, 900 }, "Dessin")));
        QCOMPARE(book.title, QStringLiteral("Dessin"));
        const QByteArray jpeg = readTestFile(store->coverURL(book.id));
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        QCOMPARE(QImage::fromData(jpeg).size(), QSize(400, 600));
        // A PDF without pages has no cover.
        const LocalBook empty = importOK(*store, source("Vide.pdf", rawPdf({})));
        QVERIFY(!QFile::exists(store->coverURL(empty.id)));
        QCOMPARE(empty.title, QStringLiteral("Vide"));
    }

    void reloadOrdersNewestFirstWithTies()
    {
        const QJsonArray entries { LocalBook(-1, "Ancien", {}, "PDF", "1.pdf", 1, "h1",
                                       QDateTime::fromSecsSinceEpoch(1000, Qt::UTC))
                                       .toJson(),
            LocalBook(-2, "Récent", {}, "PDF", "2.pdf", 1, "h2", QDateTime::fromSecsSinceEpoch(3000, Qt::UTC))
                .toJson(),
            LocalBook(-3, "Égal A", {}, "PDF", "3.pdf", 1, "h3", QDateTime::fromSecsSinceEpoch(2000, Qt::UTC))
                .toJson(),
            LocalBook(-4, "Égal B", {}, "PDF", "4.pdf", 1, "h4", QDateTime::fromSecsSinceEpoch(2000, Qt::UTC))
                .toJson() };
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json"), QJsonDocument(entries).toJson());
        auto store = makeStore();
        QList<qint64> ids;
        for (const LocalBook &book : store->books())
            ids.append(book.id);
        QCOMPARE(ids, (QList<qint64> { -2, -3, -4, -1 }));
        QSignalSpy changed(store.get(), &LocalLibraryStore::booksChanged);
        store->reload();
        QCOMPARE(changed.count(), 0); // same list: no notification
    }

    void undecodableCatalogueIsKeptAside()
    {
        const QByteArray damaged
            = R"([{"id": -1, "title": "T", "authors": [], "format": "PDF", "fileName": "1.pdf",
                                        "byteCount": 3, "addedOn": 10}])";
        const QString catalogue = QDir(libraryRoot()).filePath("catalog.json");
        writeTestFile(catalogue, damaged);
        auto store = makeStore();
        QVERIFY(store->books().isEmpty());
        // Aside as soon as it is read, so the user can be told where it is.
        QStringList aside = QDir(libraryRoot()).entryList({ "catalog.json.corrupt-*" }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readTestFile(QDir(libraryRoot()).filePath(aside.first())), damaged);
        importOK(*store, source("n.txt", "n"));
        QCOMPARE(QDir(libraryRoot()).entryList({ "catalog.json.corrupt-*" }, QDir::Files), aside);
        QCOMPARE(store->books().size(), 1);
    }

    // The copies in "Files" are named after their books: a lost catalogue
    // comes back from them, with what each file says of itself.
    void lostCatalogueIsRebuiltFromTheBookFiles()
    {
        LocalBook pdf;
        LocalBook text;
        {
            auto store = makeStore();
            pdf = importOK(*store, source("Roman.pdf", rawPdf({ { 600, 900 } })));
            text = importOK(*store, source("notes.txt", "des notes"));
        }
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json"), "\x89PNG garbage");
        writeTestFile(QDir(libraryRoot()).filePath("Files/notes.txt"), "not named after a book");

        auto store = makeStore();
        QSignalSpy changed(store.get(), &LocalLibraryStore::booksChanged);
        // The window is not held while every file is read again: the list
        // starts empty and the books come back as they are found.
        QVERIFY(store->books().isEmpty());
        QVERIFY(store->isRebuilding());
        // An import asked meanwhile waits for the end, so it never takes a found book's id.
        const QFuture<LocalBook> meanwhile = store->importFile(source("autre.txt", "autre chose"));
        QTRY_VERIFY(!store->isRebuilding());
        QVERIFY(changed.count() > 0);
        QVERIFY(finish(meanwhile));
        QCOMPARE(failure(meanwhile), QString());
        QCOMPARE(meanwhile.result().id, -3);
        QCOMPARE(store->books().size(), 3);
        const LocalBook rebuiltText = *store->book(text.id);
        QCOMPARE(rebuiltText.fileName, text.fileName);
        QCOMPARE(rebuiltText.format, text.format);
        QCOMPARE(rebuiltText.contentHash, text.contentHash);
        QCOMPARE(rebuiltText.byteCount, text.byteCount);
        QCOMPARE(store->book(pdf.id)->contentHash, pdf.contentHash);
        // Written back, so the next start reads the same list.
        QCOMPARE(makeStore()->books(), store->books());
        // The same bytes are still recognised as already imported.
        const QFuture<LocalBook> again = store->importFile(source("encore.txt", "des notes"));
        QVERIFY(finish(again));
        QVERIFY(!failure(again).isEmpty());
        QCOMPARE(store->books().size(), 3);
    }

    // A book removed while the others come back stays removed, whether the
    // rebuild ends or the application quits first; the part of the list back
    // so far is never written as the catalogue meanwhile.
    void removalDuringTheRebuildStays_data()
    {
        QTest::addColumn<bool>("quitBeforeTheEnd");
        QTest::newRow("the rebuild ends") << false;
        QTest::newRow("quit before its end") << true;
    }
    void removalDuringTheRebuildStays()
    {
        QFETCH(bool, quitBeforeTheEnd);
        {
            auto store = makeStore();
            importOK(*store, source("a.txt", "a"));
            importOK(*store, source("b.txt", "b"));
        }
        const QString catalogue = QDir(libraryRoot()).filePath("catalog.json");
        writeTestFile(catalogue, "\x89PNG garbage");
        {
            auto store = makeStore();
            QVERIFY(store->isRebuilding());
            // Every book found and on its way to the store, none taken in yet.
            QThreadPool::globalInstance()->waitForDone();
            store->remove(LocalBook(-1, "a", {}, "TXT", "1.txt", 1, {}, {}));
            QVERIFY2(!QFile::exists(catalogue), readTestFile(catalogue).constData());
            if (!quitBeforeTheEnd) {
                QTRY_VERIFY(!store->isRebuilding());
                QCOMPARE(store->books().size(), 1);
            }
        }
        auto next = makeStore();
        QTRY_VERIFY(!next->isRebuilding());
        QCOMPARE(next->books().size(), 1);
        QCOMPARE(next->books().first().id, -2);
        QCOMPARE(makeStore()->books(), next->books());
    }

    // However far it got, a rebuild cut short by the end of the application
    // is taken up by the next start; once its list is written, the start
    // after reads that list and rebuilds nothing.
    void aRebuildCutShortIsTakenUpAtTheNextStart()
    {
        {
            auto store = makeStore();
            importOK(*store, source("a.txt", "a"));
            importOK(*store, source("b.txt", "b"));
        }
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json"), "\x89PNG garbage");
        {
            auto store = makeStore();
            QVERIFY(store->isRebuilding());
        }
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(QDir(libraryRoot()).entryList({ "catalog.json" }, QDir::Files), QStringList());

        auto resumed = makeStore();
        QVERIFY(resumed->isRebuilding());
        QTRY_VERIFY(!resumed->isRebuilding());
        QCOMPARE(resumed->books().size(), 2);
        const QStringList left = filesIn(QString());
        QVERIFY2(left.filter(QRegularExpression("^catalog\\.json($|\\.corrupt-)")).size() == 2
                && left.size() == 4,
            qPrintable(left.join(", ")));
        auto after = makeStore();
        QVERIFY(!after->isRebuilding());
        QCOMPARE(after->books(), resumed->books());
    }

    // An import asked at once waits for the found books, or it would list one twice.
    void importDuringTheRebuildSeesTheFoundBooks()
    {
        {
            auto store = makeStore();
            importOK(*store, source("notes.txt", "des notes"));
        }
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json"), "\x89PNG garbage");
        auto store = makeStore();
        const QFuture<LocalBook> again = store->importFile(source("encore.txt", "des notes"));
        QVERIFY(finish(again));
        QVERIFY(!failure(again).isEmpty());
    }

    // A catalogue of thousands of books reaches the screens as library books
    // in its own order, each one the conversion of its entry.
    void largeCatalogueKeepsItsOrderAsLibraryBooks()
    {
        QJsonArray array;
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int i = 2500; i >= 1; --i)
            array.append(
                LocalBook(-i, QStringLiteral("Livre %1").arg(i), { QStringLiteral("Auteur %1").arg(i % 7) },
                    i % 3 ? "PDF" : "EPUB", QStringLiteral("%1.pdf").arg(i), i,
                    QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('0')), base.addSecs(i))
                    .toJson());
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json"),
            QJsonDocument(array).toJson(QJsonDocument::Compact));
        auto store = makeStore();
        const QList<LibraryBook> books = store->libraryBooks();
        QCOMPARE(books.size(), 2500);
        for (qsizetype i = 0; i < books.size(); ++i) {
            if (books.at(i) != LibraryBook(store->books().at(i)))
                QFAIL(qPrintable(QStringLiteral("book %1 is not the conversion of its entry").arg(i)));
        }
        QCOMPARE(books.first().id, -2500);
        QCOMPARE(books.last().id, -1);
    }

    // An import cut short by a crash leaves its copy under a hidden name; the
    // next start clears it, and keeps every finished book.
    void startClearsWhatACrashedImportLeft()
    {
        writeTestFile(QDir(libraryRoot()).filePath("Files/.importing-4.audiobook/001.mp3"), "à moitié");
        writeTestFile(QDir(libraryRoot()).filePath("Files/.importing-5.pdf"), "%PDF-1.7 à moitié");
        writeTestFile(QDir(libraryRoot()).filePath("Files/2.txt"), "fini");
        auto store = makeStore();
        QVERIFY(store->books().isEmpty());
        // Cleared beside the catalogue read, which does not wait for it.
        QTRY_COMPARE(filesIn("Files"), QStringList { "2.txt" });
    }

    // The card of a book file shows as soon as the book is known, while its
    // copy completes; until the copy is whole on disk it is no book of the
    // library, in memory or in the catalogue.
    void bookIsShownWhileItsCopyCompletes()
    {
        auto store = makeStore();
        const QByteArray bytes(qint64(6) << 20, 'a');
        QList<double> fractions;
        connect(store.get(), &LocalLibraryStore::importProgressChanged, this,
            [&] { fractions.append(store->importingBook()->fraction()); });
        QList<LocalLibraryStore::ImportingBook> shown;
        connect(store.get(), &LocalLibraryStore::importingBookChanged, this, [&] {
            const auto &importing = store->importingBook();
            if (!importing)
                return;
            shown.append(*importing);
            QVERIFY(store->books().isEmpty());
            QVERIFY(!readTestFile(QDir(libraryRoot()).filePath("catalog.json")).contains("Gros livre"));
        });
        const QFuture<LocalBook> future = store->importFile(source("Gros livre.txt", bytes));
        QVERIFY(finish(future));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().book.id, -1);
        QCOMPARE(shown.first().book.title, QStringLiteral("Gros livre"));
        QCOMPARE(shown.first().total, bytes.size());
        QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));
        QVERIFY(fractions.isEmpty() || (fractions.first() >= 0 && fractions.last() <= 1));
        QVERIFY(!store->importingBook());
        const LocalBook book = future.result();
        QCOMPARE(store->books(), QList<LocalBook> { book });
        QCOMPARE(book.contentHash,
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(readTestFile(store->fileURL(book)), bytes);
        QCOMPARE(filesIn("Files"), QStringList { "1.txt" });
    }

    // A file of the size of a book already there may be that book: a small
    // one's hash decides before any card shows, so a file opened again never
    // flashes a card that then goes; a big one, whose hash takes a while,
    // shows its card meanwhile, which goes when the library holds it.
    // Another content of the same size is a new book.
    void sameSizedFileShowsItsCardWhileHashedOnlyWhenBig_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("cardWhileHashed");
        QTest::newRow("small") << qint64(12) << false;
        QTest::newRow("big") << (qint64(9) << 20) << true;
    }
    void sameSizedFileShowsItsCardWhileHashedOnlyWhenBig()
    {
        QFETCH(qint64, size);
        QFETCH(bool, cardWhileHashed);
        auto store = makeStore();
        const QByteArray content(size, 'a');
        const LocalBook first = importOK(*store, source("Premier.txt", content));
        QList<bool> shown; // whether a card is shown, at each change
        connect(store.get(), &LocalLibraryStore::importingBookChanged, this,
            [&] { shown.append(store->importingBook().has_value()); });
        const QFuture<LocalBook> again = store->importFile(source("Copie.txt", content));
        QVERIFY(finish(again));
        QCOMPARE(importError(again), LocalImportError::alreadyImported(first.title));
        QCOMPARE(importError(again)->bookID(), std::optional<qint64>(first.id));
        const QList<bool> cardShownThenGone { true, false };
        QCOMPARE(shown, cardWhileHashed ? cardShownThenGone : QList<bool>());
        QCOMPARE(store->books(), QList<LocalBook> { first });

        shown.clear();
        QByteArray other = content;
        other[0] = 'b';
        const QFuture<LocalBook> different = store->importFile(source("Autre.txt", other));
        QVERIFY(finish(different));
        QCOMPARE(failure(different), QString());
        QCOMPARE(shown, cardShownThenGone);
    }

    // A disk that refuses the copy halfway: the import fails with the reason
    // in French, its card goes, and nothing of it stays on disk.
    void refusedCopyLeavesNothing()
    {
        auto store = makeStore();
        const QString path
            = source("Dessin.pdf", writerPdf({ 600, 900 }, "Dessin") + QByteArray(qint64(3) << 20, ' '));
        QFuture<LocalBook> future;
        {
            FileSizeLimit limit(qint64(1) << 20);
            QVERIFY(limit.isSet());
            future = store->importFile(path);
            QVERIFY(finish(future));
        }
        QCOMPARE(failure(future),
            QStringLiteral("Impossible d'écrire «\u00a0Dessin.pdf\u00a0»\u00a0: erreur d'écriture"));
        QVERIFY(!store->importingBook());
        QVERIFY(store->books().isEmpty());
        QVERIFY(filesIn("Files").isEmpty());
        QVERIFY(filesIn("Covers").isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(libraryRoot()).filePath("catalog.json")));
    }

    // A disk that takes the bytes but cannot keep them (its flush fails):
    // the import fails with the reason in French, and nothing of it stays on
    // disk. The import runs in a process of its own, whose flushes of the
    // library's book files fail (a preloaded library).
    void unkeptCopyLeavesNothing()
    {
        const QString path = source("Dessin.pdf", writerPdf({ 600, 900 }, "Dessin"));
        const QString files = QDir(libraryRoot()).filePath("Files");
        QVERIFY(QDir().mkpath(files));
        const QDir here(QCoreApplication::applicationDirPath());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", here.absoluteFilePath("../support/liblirabel_failing_sync.so"));
        environment.insert("LIRABEL_FAILING_SYNC", QFileInfo(files).canonicalFilePath());
        // A sanitized child loads the preloaded library before its runtime.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        QProcess import;
        import.setProcessEnvironment(environment);
        import.start(here.filePath("import_child"), { libraryRoot(), path });
        QVERIFY2(import.waitForStarted(), qPrintable(import.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return import.state() == QProcess::NotRunning; }, 60000));
        const QString said = QString::fromUtf8(import.readAllStandardOutput()).trimmed();
        QVERIFY2(import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0,
            qPrintable(said + QString::fromUtf8(import.readAllStandardError())));
        QCOMPARE(said,
            QStringLiteral("failed: Impossible d'écrire «\u00a0Dessin.pdf\u00a0»\u00a0: erreur matérielle de "
                           "lecture ou d'écriture"));
        QVERIFY(filesIn("Files").isEmpty());
        QVERIFY(filesIn("Covers").isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(libraryRoot()).filePath("catalog.json")));
        // The same file on a disk that keeps it is imported.
        auto store = makeStore();
        QCOMPARE(importOK(*store, path).title, QStringLiteral("Dessin"));
    }

    // Quitting while a big file is copied: the worker stops, and no part of
    // the copy stays. The store closes as its card shows, before the GUI
    // thread can record the book, whether the copy has ended by then or not
    // (a fast disk may end it first; waiting for the card would then let the
    // import complete in the same turn of the event loop).
    void storeClosedDuringTheCopyLeavesNothing()
    {
        auto store = makeStore();
        bool closed = false;
        connect(store.get(), &LocalLibraryStore::importingBookChanged, this, [&] {
            if (!closed && store->importingBook()) {
                closed = true;
                store.reset();
            }
        });
        const QFuture<LocalBook> future
            = store->importFile(source("Gros livre.txt", QByteArray(qint64(48) << 20, 'a')));
        QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QVERIFY(finish(future));
        QCOMPARE(future.resultCount(), 0);
        QVERIFY(filesIn("Files").isEmpty());
        QVERIFY(filesIn("Covers").isEmpty());
    }

    // Bytes that are no PDF under a PDF's name are refused, not kept as a blank book.
    void fileThatIsNoPdfIsRefused()
    {
        auto store = makeStore();
        const QFuture<LocalBook> future = store->importFile(source("faux.pdf", QByteArray(4000, '\x5a')));
        QVERIFY(finish(future));
        QCOMPARE(importError(future), std::optional(LocalImportError::unreadable("faux.pdf")));
        QVERIFY(store->books().isEmpty());
        QCOMPARE(filesIn("Files"), QStringList());
    }

    // A catalogue replaced while an import's worker ran may already hold the
    // id the worker chose: two entries never share it.
    void importNeverRecordsAnIdTheCatalogueGainedMeanwhile()
    {
        auto store = makeStore();
        const QFuture<LocalBook> future = store->importFile(source("a.txt", "a"));
        const LocalBook other(
            -1, "Arrivé entre-temps", {}, "TXT", "1.txt", 1, "h", QDateTime::currentDateTimeUtc());
        store->setBooks({ other });
        QVERIFY(finish(future));
        QVERIFY(!failure(future).isEmpty());
        QCOMPARE(store->books(), QList<LocalBook> { other });
        QCOMPARE(filesIn("Files"), QStringList());
    }

    void newIdIsFreeOnDisk()
    {
        // Leftovers of an entry that is not in the catalogue are never overwritten.
        writeTestFile(QDir(libraryRoot()).filePath("Files/1.epub"), "ancien");
        writeTestFile(QDir(libraryRoot()).filePath("Files/2.audiobook/001.mp3"), "ancien");
        writeTestFile(QDir(libraryRoot()).filePath("Covers/3.jpg"), "ancien");
        auto store = makeStore();
        const LocalBook book = importOK(*store, source("nouveau.txt", "nouveau"));
        QCOMPARE(book.id, -4);
        QCOMPARE(readTestFile(QDir(libraryRoot()).filePath("Files/1.epub")), QByteArray("ancien"));
        QCOMPARE(
            readTestFile(QDir(libraryRoot()).filePath("Files/2.audiobook/001.mp3")), QByteArray("ancien"));
        QCOMPARE(readTestFile(QDir(libraryRoot()).filePath("Covers/3.jpg")), QByteArray("ancien"));
    }

    void failedCatalogueSaveRollsBack()
    {
        auto store = makeStore();
        // A non-empty folder where the catalogue goes cannot be replaced.
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json/keep"), "x");
        QSignalSpy changed(store.get(), &LocalLibraryStore::booksChanged);
        const QFuture<LocalBook> future
            = store->importFile(source("Dessin.pdf", writerPdf({ 600, 900 }, "Dessin")));
        QVERIFY(finish(future));
        bool threw = false;
        try {
            future.result();
        } catch (const LocalLibraryWriteError &error) {
            threw = true;
            QVERIFY(error.localizedDescription().contains(QStringLiteral("catalog.json")));
        }
        QVERIFY(threw);
        QVERIFY(store->books().isEmpty());
        QVERIFY(filesIn("Files").isEmpty());
        QVERIFY(filesIn("Covers").isEmpty());
    }

    void concurrentImportsNeverShareAnId()
    {
        auto store = makeStore();
        QList<QFuture<LocalBook>> futures;
        for (int i = 0; i < 4; ++i)
            futures.append(
                store->importFile(source(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i))));
        // The same bytes twice in one burst: the second sees the first.
        futures.append(store->importFile(source("f0-copie.txt", "0")));
        for (const QFuture<LocalBook> &future : futures)
            QVERIFY(finish(future));
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i)
            ids.append(futures[i].result().id);
        QCOMPARE(ids, (QList<qint64> { -1, -2, -3, -4 }));
        QCOMPARE(importError(futures[4]), LocalImportError::alreadyImported("f0"));
        QCOMPARE(filesIn("Files").size(), 4);
        QCOMPARE(store->books().size(), 4);
    }

    void storeClosedAfterTheCopyLeavesNoFile()
    {
        auto store = makeStore();
        const QFuture<LocalBook> future = store->importFile(source("a.txt", "a"));
        // The worker copies and hands its result over while this thread is
        // busy; the store goes before that result is taken. Until then the
        // copy bears no book's name: a quit that never takes the result
        // leaves only what the next start clears.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCOMPARE(filesIn("Files"), QStringList { ".importing-1.txt" });
        store.reset();
        QVERIFY(finish(future));
        QCOMPARE(future.resultCount(), 0);
        QVERIFY(filesIn("Files").isEmpty());
    }

    void removalDeletesFileCoverAndPositions()
    {
        auto store = makeStore();
        const LocalBook book = importOK(*store, source("Dessin.pdf", writerPdf({ 600, 900 }, "Dessin")));
        writeTestFile(QDir(positions()).filePath("-1-PDF.json"), "{}");
        writeTestFile(QDir(positions()).filePath("-1-BOOK.json"), "{}");
        writeTestFile(QDir(positions()).filePath("-12-PDF.json"), "{}");
        QVERIFY(QFile::exists(store->coverURL(book.id)));
        QSignalSpy changed(store.get(), &LocalLibraryStore::booksChanged);
        store->remove(book);
        QCOMPARE(changed.count(), 1);
        QVERIFY(store->books().isEmpty());
        QVERIFY(filesIn("Files").isEmpty());
        QVERIFY(filesIn("Covers").isEmpty());
        QVERIFY(FileWriteQueue::shared().drain());
        QCOMPARE(QDir(positions()).entryList(QDir::Files), QStringList { "-12-PDF.json" });
        QVERIFY(makeStore()->books().isEmpty());
    }

    void removalOfAGoneFileStillForgetsTheEntry()
    {
        auto store = makeStore();
        const LocalBook book = importOK(*store, source("a.txt", "a"));
        QVERIFY(QFile::remove(store->fileURL(book)));
        store->remove(book);
        QVERIFY(store->books().isEmpty());
        QVERIFY(makeStore()->books().isEmpty());
    }

    void removalNeverFollowsCatalogueNames()
    {
        const QString victim = env->path("victim/precious.txt");
        writeTestFile(victim, "garder");
        const QJsonArray entries {
            LocalBook(-1, "T", {}, "TXT", "../../victim", 1, "h", QDateTime::currentDateTimeUtc()).toJson(),
            LocalBook(-2, "U", {}, "../x", "2.txt", 1, "h2", QDateTime::currentDateTimeUtc()).toJson()
        };
        writeTestFile(QDir(libraryRoot()).filePath("catalog.json"), QJsonDocument(entries).toJson());
        auto store = makeStore();
        QCOMPARE(store->books().size(), 2);
        // Newest first: which entry comes first depends on the clock, so look
        // the valid one up by its id.
        const auto books = store->books();
        const auto valid
            = std::find_if(books.cbegin(), books.cend(), [](const LocalBook &b) { return b.id == -1; });
        QVERIFY(valid != books.cend());
        QCOMPARE(store->fileURL(*valid), QDir(libraryRoot()).filePath("Files/1.txt"));
        store->remove(store->books()[0]);
        store->remove(store->books()[0]);
        QCOMPARE(readTestFile(victim), QByteArray("garder"));
        QVERIFY(store->books().isEmpty());
    }

    void coverNamesDropTheSign()
    {
        auto store = makeStore();
        QCOMPARE(store->coverURL(-12), store->coverURL(12));
        QVERIFY(store->coverURL(-12).endsWith(QStringLiteral("/Covers/12.jpg")));
    }

    void importableTypesStartWithTheDeclaredOnes()
    {
        const QStringList types = LocalLibraryStore::importableContentTypes();
        QCOMPARE(types.mid(0, 4),
            (QStringList { "application/epub+zip", "application/pdf", "text/plain", "text/html" }));
        QVERIFY(types.contains(QStringLiteral("inode/directory")));
        QVERIFY(types.contains(QStringLiteral("audio/mpeg")));
    }
};

LIRABEL_TEST(LocalLibraryStoreTests);
#include "tst_LocalLibraryStore.moc"
