/*
 * Drives the vocabulary screen through its real widgets while the store behind it changes, and
 * checks what the user sees, hears and exports. Entries go straight into the store and the view
 * must follow without being told to reload. Deletions travel the other way, from a row's button
 * back to the store. Exports are read back from the clipboard, from a saved file and from the
 * report text.
 */
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QtTest>

namespace {
// Builds an entry with a fresh id. The sentence is always filled in, so a test can tell whether it
// leaks into a row or reaches the export. A larger addedAt means a more recent entry, which
// decides its row.
VocabularyEntry entry(
    const QString &term, std::optional<QString> translation, std::optional<QString> book, double addedAt)
{
    VocabularyEntry e;
    e.id = QUuid::createUuid();
    e.term = term;
    e.translation = translation;
    e.sentence = QStringLiteral("Phrase cachée de ") + term;
    e.bookTitle = book;
    e.addedAt = JsonFile::dateFromReferenceSeconds(addedAt);
    return e;
}

struct ViewFixture {
    // Declaration order matters: the store takes its path from the environment and the view takes
    // a pointer to the store. Destruction runs in reverse, so the view goes first.
    TestEnvironment environment;
    VocabularyStore vocabulary { environment.path("vocabulary.jsonl") };
    VocabularyView view { &vocabulary };

    // Without show(), isVisible() would be false for every child widget, whatever the view had
    // decided to display.
    ViewFixture() { view.show(); }
    // Lookups go by objectName, so the names set in the view are part of what these tests rely on.
    QListWidget *list() const { return view.findChild<QListWidget *>("entries"); }
    QToolButton *exportButton() const { return view.findChild<QToolButton *>("exportButton"); }
    // The row must exist, since item() returns null out of range. Texts come from the row widget's
    // labels, not from the list item.
    QStringList rowTexts(int row) const
    {
        QStringList texts;
        for (QLabel *label : list()->itemWidget(list()->item(row))->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }
};
} // namespace

class VocabularyViewTests : public QObject
{
    Q_OBJECT
private slots:
    void emptyNotebookShowsThePlaceholderWithoutExport()
    {
        ViewFixture f;
        QVERIFY(f.view.findChild<QLabel *>("emptyTitle")->isVisible());
        QCOMPARE(f.view.findChild<QLabel *>("emptyTitle")->text(), QStringLiteral("Carnet vide"));
        QVERIFY(!f.exportButton()->isVisible());
        QVERIFY(f.view.findChild<QToolButton *>("closeButton")->isVisible());
    }

    void rowsShowTermTranslationAndBookOnly()
    {
        ViewFixture f;
        QVERIFY(f.vocabulary.add(entry("chat", std::nullopt, std::nullopt, 1)));
        QVERIFY(
            f.vocabulary.add(entry("maison", QStringLiteral("house"), QStringLiteral("<i>Le Livre</i>"), 2)));
        QVERIFY(f.exportButton()->isVisible());
        QCOMPARE(f.list()->count(), 2);
        // Newest first: "maison", added at 2, takes row 0 and "chat", added at 1, takes row 1. A
        // missing translation or book gives no label at all, not an empty one.
        QCOMPARE(f.rowTexts(0), (QStringList { "maison", "house", "<i>Le Livre</i>" }));
        QCOMPARE(f.rowTexts(1), QStringList { "chat" });
        // text() returns the raw string even when a label renders it as markup, so the format
        // needs its own check.
        for (QLabel *label : f.list()->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void deletingTheLastEntryEmptiesTheScreen()
    {
        ViewFixture f;
        QVERIFY(f.vocabulary.add(entry("chat", QStringLiteral("cat"), std::nullopt, 1)));
        f.list()->itemWidget(f.list()->item(0))->findChild<QToolButton *>("removeButton")->click();
        // Polls while events run, so the removal need not be finished when click() returns.
        QTRY_VERIFY(f.vocabulary.entries().isEmpty());
        QVERIFY(f.view.findChild<QLabel *>("emptyTitle")->isVisible());
        QVERIFY(!f.exportButton()->isVisible());
    }

    // A screen reader walks the list to an entry, and from the entry to its
    // delete button, whose press action deletes that entry alone.
    void aScreenReaderReachesAndPressesAnEntrysDeleteButton()
    {
        QAccessible::setActive(true);
        ViewFixture f;
        QVERIFY(f.vocabulary.add(entry("chat", QStringLiteral("cat"), std::nullopt, 1)));
        QVERIFY(f.vocabulary.add(entry("maison", QStringLiteral("house"), std::nullopt, 2)));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.list());
        QVERIFY(list);
        QCOMPARE(list->childCount(), 2);
        // Child 1 is "chat", the older entry, so the delete must hit the right row and not merely
        // the first.
        QAccessibleInterface *row = list->child(1);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QVERIFY(row->text(QAccessible::Name).startsWith(QStringLiteral("chat")));
        QAccessibleInterface *remove = nullptr;
        // Matched by spoken name, whose guillemets enclose no-break spaces; ordinary spaces would
        // not match.
        for (int i = 0; i < row->childCount(); ++i) {
            if (row->child(i)->text(QAccessible::Name) == QStringLiteral("Supprimer «\u00a0chat\u00a0»"))
                remove = row->child(i);
        }
        QVERIFY(remove && remove->actionInterface());
        remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(f.vocabulary.entries().size(), 1);
        QCOMPARE(f.vocabulary.entries().first().term, QStringLiteral("maison"));
    }

    void exportIsCopiedAndSavedWithTheHiddenSentence()
    {
        ViewFixture f;
        QVERIFY(f.vocabulary.add(entry("chat", QStringLiteral("cat"), std::nullopt, 1)));
        QVERIFY(f.vocabulary.add(entry("maison", QStringLiteral("house"), std::nullopt, 2)));
        // Newest entry first, fields quoted and tab-separated, the sentence joined to the
        // translation by <br>, and no newline after the last row.
        const QString expected = QStringLiteral("#separator:tab\n#html:true\n"
                                                "\"maison\"\t\"house<br>Phrase cachée de maison\"\n"
                                                "\"chat\"\t\"cat<br>Phrase cachée de chat\"");
        f.view.copyExport();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);

        const QString path = f.environment.path("export/Vocabulaire.tsv");
        // Opening a file for writing does not create its parent folder.
        QDir().mkpath(QFileInfo(path).path());
        f.view.setSavePathChooser([&](QWidget *, const QString &suggested) {
            // On failure QCOMPARE executes a bare return, which cannot compile in a lambda
            // returning a path, hence the inner void lambda.
            [&] { QCOMPARE(suggested, QStringLiteral("Vocabulaire Lirabel.tsv")); }();
            return path;
        });
        f.view.saveExport();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), expected);
        QVERIFY(f.view.exportReport().startsWith("Carnet enregistré"));
    }

    void failedSaveIsReportedInFrench()
    {
        ViewFixture f;
        QVERIFY(f.vocabulary.add(entry("chat", QStringLiteral("cat"), std::nullopt, 1)));
        const QString folder = f.environment.path("a folder.tsv"); // a folder cannot be written over
        QVERIFY(QDir().mkpath(folder));
        f.view.setSavePathChooser([&](QWidget *, const QString &) { return folder; });
        f.view.saveExport();
        QVERIFY2(f.view.exportReport().startsWith("Le fichier n'a pas pu être enregistré"),
            qPrintable(f.view.exportReport()));
        f.view.setSavePathChooser([](QWidget *, const QString &) { return QString(); }); // cancelled
        f.view.saveExport();
    }
};
LIRABEL_TEST(VocabularyViewTests);

#include "tst_VocabularyView.moc"
