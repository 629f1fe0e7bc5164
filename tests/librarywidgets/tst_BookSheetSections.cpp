/*
 * Checks the wording of two sections built by BookSheetSections: a book's files and its details.
 * Each test takes its rows from the _data slot of the same name, fills a LibraryBook with just the
 * fields it needs, has the section made under a throwaway parent widget and reads the QLabel
 * children back. The files test looks at accessible names, the details test at visible texts.
 */
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/widgets/BookSheetSections.h"
#include "tests/support/TestRegistry.h"

#include <QLabel>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Collects the text of the labels at any depth under the section, in the order Qt holds the
// children, so comparing the result checks order as well as wording.
QStringList texts(QWidget *section)
{
    QStringList shown;
    for (QLabel *label : section->findChildren<QLabel *>())
        shown.append(label->text());
    return shown;
}

} // namespace

// What the sheet's sections say, to the eye and to a screen reader.
class BookSheetSectionsTests : public QObject
{
    Q_OBJECT

private slots:
    // The glyph before a format says what it means; the label beside it names the format.
    void formatGlyphsAreNamedByTheirMeaning_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("meaning");
        // Only the pages the reader shows are "Lisible dans Lirabel".
        QTest::newRow("shown") << "PDF"
                               << "Lisible dans Lirabel";
        QTest::newRow("kept, not shown") << "EPUB"
                                         << "Pas encore affiché dans Lirabel";
        QTest::newRow("text, not shown") << "TXT"
                                         << "Pas encore affiché dans Lirabel";
        QTest::newRow("to convert") << "MOBI"
                                    << "Converti en EPUB par le serveur, pas encore affiché dans Lirabel";
        QTest::newRow("audiobook") << "AUDIOBOOK"
                                   << "Livre audio";
    }
    void formatGlyphsAreNamedByTheirMeaning()
    {
        QFETCH(QString, format);
        QFETCH(QString, meaning);
        LibraryBook book;
        book.id = 4;
        book.formats = { format };
        QWidget parent;
        QWidget *files = BookSheetSections::files(book, &parent);
        QStringList names;
        for (QLabel *label : files->findChildren<QLabel *>()) {
            if (!label->accessibleName().isEmpty())
                names.append(label->accessibleName());
        }
        // One format must give exactly one named label: an unnamed glyph, or a second label with
        // an accessible name, makes the lists differ.
        QCOMPARE(names, QStringList { meaning });
    }

    // A device book's identifier is bookkeeping; Calibre's is shown.
    void onlyCalibreIdentifiersAreShown_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QStringList>("expected");
        // The column is a qint64 and QTest wants the exact type, so a plain int here would stop
        // the test on a type mismatch.
        QTest::newRow("on the device") << true << qint64(-1) << QStringList { "Détails" };
        QTest::newRow("from Calibre")
            << false << qint64(12) << QStringList { "Détails", "Identifiant Calibre", "12" };
    }
    void onlyCalibreIdentifiersAreShown()
    {
        QFETCH(bool, local);
        QFETCH(qint64, id);
        QFETCH(QStringList, expected);
        LibraryBook book;
        book.id = id;
        book.origin = local ? LibraryBook::Origin::local : LibraryBook::Origin::calibre;
        QWidget parent;
        QCOMPARE(texts(BookSheetSections::details(book, &parent)), expected);
    }
};

LIRABEL_TEST(BookSheetSectionsTests);
#include "tst_BookSheetSections.moc"
