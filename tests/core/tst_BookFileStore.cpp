/*
 * Runs the store of downloaded books against real files in a temporary folder. An identifier and a
 * format make one file name, and writing, finding and removing a book all go by that name, so a
 * format refused there is refused by each of them. forSource() opens a store one level down for a
 * given server and library. After a failure the tests check both the error and the folder, to see
 * that the earlier contents remain and nothing was added.
 */
#include "LirabelUI/core/BookFileError.h"
#include "LirabelUI/core/BookFileStore.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {
// A file that can't be opened gives the same empty result as an empty one, so callers should
// compare against non-empty contents.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class BookFileStoreTests : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Qt Test calls init() by name before each test function and again for each data row.
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder, so no
    // row sees another's files.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // The name is the identifier, a dot and the format in lower case. The three spellings of EPUB
    // must therefore meet in one file, 42.epub.
    void fileNames_data()
    {
        QTest::addColumn<qint64>("bookID");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("upper") << qint64(42) << QStringLiteral("EPUB") << QStringLiteral("42.epub");
        QTest::newRow("lower") << qint64(42) << QStringLiteral("epub") << QStringLiteral("42.epub");
        QTest::newRow("mixed") << qint64(42) << QStringLiteral("Epub") << QStringLiteral("42.epub");
        QTest::newRow("negative") << qint64(-7) << QStringLiteral("PDF") << QStringLiteral("-7.pdf");
        QTest::newRow("underscore") << qint64(3) << QStringLiteral("ORIGINAL_EPUB") << QStringLiteral("3.original_epub");
    }

    void fileNames()
    {
        QFETCH(qint64, bookID);
        QFETCH(QString, format);
        QFETCH(QString, name);
        const BookFileStore store(m_dir->path());
        QCOMPARE(store.fileURL(bookID, format), QDir(m_dir->path()).filePath(name));
    }

    // A format becomes part of a path, so separators, dots, hyphens and letters outside ASCII are
    // refused.
    void refusedFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("empty") << QString();
        QTest::newRow("traversal") << QStringLiteral("/../../x");
        QTest::newRow("second extension") << QStringLiteral("pdf.sh");
        QTest::newRow("hyphen") << QStringLiteral("a-b");
        // This format has 17 letters, while the 13 characters of ORIGINAL_EPUB are accepted above.
        QTest::newRow("too long") << QStringLiteral("ABCDEFGHIJKLMNOPQ");
        QTest::newRow("non ascii") << QStringLiteral("ÉPUB");
    }

    void refusedFormats()
    {
        QFETCH(QString, format);
        const BookFileStore store(m_dir->path());
        QVERIFY_THROWS_EXCEPTION(BookFileError, store.fileURL(1, format));
        QVERIFY_THROWS_EXCEPTION(BookFileError, store.write("x", 1, format));
        QVERIFY_THROWS_EXCEPTION(BookFileError, store.remove(1, format));
        // Looking up a refused format answers that there is no such book and doesn't throw, unlike
        // the three calls before it.
        QCOMPARE(store.existingURL(1, format), std::nullopt);
        // The refused write must not have left anything behind, not even an empty file.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void writeReplacesWholeAndReportsPresence()
    {
        const BookFileStore store(m_dir->path());
        QCOMPARE(store.existingURL(5, QStringLiteral("PDF")), std::nullopt);
        // The first text is longer on purpose: if the second write didn't replace the file whole,
        // the tail of the first would still be there.
        store.write("first, longer contents", 5, QStringLiteral("PDF"));
        const QString path = store.write("second", 5, QStringLiteral("pdf"));
        QCOMPARE(contentsOf(path), QByteArray("second"));
        QCOMPARE(store.existingURL(5, QStringLiteral("Pdf")), std::optional(path));
        // A single entry shows that PDF and pdf went to one file.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("5.pdf")});
    }

    void writeFailureThrowsAndLeavesWhatWasThere()
    {
        const BookFileStore store(m_dir->path());
        // A folder squatting on the book's name makes the final rename fail.
        const QString path = store.fileURL(8, QStringLiteral("EPUB"));
        // A file inside makes the folder non-empty, so it can't simply be replaced by the new
        // book, and it gives the test something to find intact.
        writeTestFile(QDir(path).filePath(QStringLiteral("inside")), "kept");
        QVERIFY_THROWS_EXCEPTION(BookFileError, store.write("lost", 8, QStringLiteral("EPUB")));
        // The reason is told in French, never in the system's English.
        try {
            // Called a second time because the macro above checks the exception's type but doesn't
            // hand the exception over, and its text is needed here.
            store.write("lost", 8, QStringLiteral("EPUB"));
        } catch (const BookFileError &error) {
            static const QRegularExpression english(
                QStringLiteral("directory|denied|no such|file exists|unknown error"),
                QRegularExpression::CaseInsensitiveOption);
            QVERIFY2(!error.localizedDescription().contains(english), qPrintable(error.localizedDescription()));
        }
        QCOMPARE(contentsOf(QDir(path).filePath(QStringLiteral("inside"))), QByteArray("kept"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("8.epub")});
    }

    // A full disk refuses the new book's last bytes: whether it came whole or
    // in pieces, the download fails with a French reason and the book
    // already there stays as it was.
    void aBookTheDiskRefusesFailsAndKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("inPieces");
        QTest::newRow("whole") << false;
        QTest::newRow("in pieces") << true;
    }

    void aBookTheDiskRefusesFailsAndKeepsTheOldFile()
    {
        QFETCH(bool, inPieces);
        const BookFileStore store(m_dir->path());
        const QString path = store.write("the old book", 4, QStringLiteral("EPUB"));
        // 4096 bytes against a limit of 1024: written in pieces of 512, two fit and the third goes
        // over.
        const QByteArray book(4096, 'n');
        // Stays empty if nothing is thrown, and the check on its opening words then fails, so a
        // write that wrongly succeeds is noticed.
        QString failure;
        {
            // The limit lasts for this block alone; the checks below run without it.
            const FileSizeLimit limit(1024);
            // If the limit could not be set, the write would succeed and the later failure would
            // mislead.
            QVERIFY(limit.isSet());
            try {
                if (inPieces)
                    store.write(4, QStringLiteral("EPUB"), [&book](QIODevice &file) {
                        // A device may buffer, so the refusal can show up in write() or only when
                        // the store finishes the file. Both ways have to end as a BookFileError,
                        // the one type caught below, even when the callback throws something else.
                        for (qsizetype at = 0; at < book.size(); at += 512)
                            if (file.write(book.mid(at, 512)) != 512)
                                throw std::runtime_error("refused");
                    });
                else
                    store.write(book, 4, QStringLiteral("EPUB"));
            } catch (const BookFileError &error) {
                failure = error.localizedDescription();
            }
        }
        QVERIFY2(
            failure.startsWith(QStringLiteral("Impossible d'enregistrer le livre\u00a0: ")), qPrintable(failure));
        QCOMPARE(contentsOf(path), QByteArray("the old book"));
        // Hidden files are listed too, so that a temporary file left under a dotted name would be
        // seen.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("4.epub") });
    }

    void removeDeletesAndThrowsWhenMissing()
    {
        const BookFileStore store(m_dir->path());
        store.write("x", 2, QStringLiteral("CBZ"));
        store.remove(2, QStringLiteral("cbz"));
        QCOMPARE(store.existingURL(2, QStringLiteral("CBZ")), std::nullopt);
        // Removing a book that is already gone is an error, not a silent success.
        QVERIFY_THROWS_EXCEPTION(BookFileError, store.remove(2, QStringLiteral("CBZ")));
    }

    void firstExistingFollowsTheBooksOrder()
    {
        const BookFileStore store(m_dir->path());
        store.write("p", 9, QStringLiteral("PDF"));
        store.write("e", 9, QStringLiteral("EPUB"));
        // The order of this list decides, not the order of writing: PDF was written first, but
        // epub stands before it here. TXT has no file and is skipped.
        const auto found = store.firstExisting(9, {QStringLiteral("TXT"), QStringLiteral("epub"), QStringLiteral("PDF")});
        QVERIFY(found);
        // The format comes back in the caller's spelling, although the file was written as EPUB.
        QCOMPARE(found->format, QStringLiteral("epub"));
        QCOMPARE(found->path, store.fileURL(9, QStringLiteral("EPUB")));
        QCOMPARE(store.firstExisting(10, {QStringLiteral("PDF")}), std::nullopt);
    }

    // Each server and library has its own folder, named by a digest: no
    // text of the server reaches the file system, whatever it holds.
    void eachSourceHasItsOwnFolderInsideTheStore_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("library");
        QTest::newRow("plain") << "http://127.0.0.1:8080"
                               << "Principale";
        // Used as a path, this library name would climb two levels out of the store.
        QTest::newRow("dots") << "http://h:80"
                              << "../..";
        QTest::newRow("slashes") << "/etc/passwd"
                                 << "/";
        QTest::newRow("control characters") << "http://h:80" << (QStringLiteral("a\nb") + QChar(0) + u'c');
        // 400 characters is more than common file systems allow in one name, usually 255 bytes, so
        // the library's text could not serve as a folder name.
        QTest::newRow("long") << "http://h:80" << QString(400, u'x');
    }
    void eachSourceHasItsOwnFolderInsideTheStore()
    {
        QFETCH(QString, server);
        QFETCH(QString, library);
        const BookFileStore store(m_dir->path());
        const LibrarySource source { server, library };
        const BookFileStore own = store.forSource(source);
        QVERIFY(LibrarySource::isFolderName(source.folderName()));
        // The source's folder sits directly under the store's root, and the book directly in that
        // folder, whatever separators the names contain.
        QCOMPARE(QFileInfo(own.root()).dir().absolutePath(), QDir(store.root()).absolutePath());
        QCOMPARE(QFileInfo(own.write("x", 1, QStringLiteral("PDF"))).dir().absolutePath(),
            QDir(own.root()).absolutePath());
        // Another library of the same server, or the files of unknown source, are elsewhere.
        QVERIFY(store.forSource({ server, library + u'2' }).root() != own.root());
        QVERIFY(store.forSource({ server + u'2', library }).root() != own.root());
        // An empty source gives back the store itself, where files of unknown origin are kept.
        QCOMPARE(store.forSource({}), store);
        // A book written for one source is not found from the parent store, so equal identifiers
        // in two libraries don't clash.
        QVERIFY(!store.existingURL(1, QStringLiteral("PDF")));
    }

    void totalSizeCountsTopLevelEntries()
    {
        const BookFileStore store(m_dir->path());
        store.write(QByteArray(100, 'a'), 1, QStringLiteral("PDF"));
        store.write(QByteArray(20, 'b'), 2, QStringLiteral("EPUB"));
        writeTestFile(QDir(m_dir->path()).filePath(QStringLiteral(".hidden")), QByteArray(3, 'c'));
        writeTestFile(QDir(m_dir->path()).filePath(QStringLiteral("sub/deep.bin")), QByteArray(50, 'd'));
        // The files of each server and library count too.
        store.forSource({ QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Seconde") })
            .write(QByteArray(7, 'e'), 1, QStringLiteral("PDF"));
        // 100 + 20 + 3 for the files at the top, the hidden one included, plus 7 in the source's
        // folder make 130. The 50 bytes under sub are left out, as that is not a source's folder.
        QCOMPARE(store.totalSize(), qint64(130));
    }

    void totalSizeThrowsWhenTheFolderIsGone()
    {
        const BookFileStore store(m_dir->filePath(QStringLiteral("Books")));
        // The folder has to be removed after the store is built, because the constructor creates
        // it.
        QVERIFY(QDir(store.root()).removeRecursively());
        // A missing folder is reported as an error, so it can't be mistaken for an empty store of
        // size 0.
        QVERIFY_THROWS_EXCEPTION(BookFileError, store.totalSize());
    }

    void explicitRootIsUsedUnchanged()
    {
        // Neither x nor y exists yet: the store has to create both levels and add nothing of its
        // own to the path.
        const QString root = m_dir->filePath(QStringLiteral("x/y"));
        const BookFileStore store(root);
        QCOMPARE(store.root(), root);
        QVERIFY(QFileInfo(root).isDir());
    }

    void defaultRootIsLirabelBooks()
    {
        // Declared ahead of the stores, so it is in place when they choose their folder and is
        // destroyed after them.
        TestEnvironment environment;
        const BookFileStore store;
        QVERIFY(store.root().endsWith(QStringLiteral("/Lirabel/Books")));
        QVERIFY(QFileInfo(store.root()).isDir());
        QCOMPARE(BookFileStore(), store);
    }
};
LIRABEL_TEST(BookFileStoreTests);

#include "tst_BookFileStore.moc"
