/*
 * Drives the real window through the reading of a one-page English PDF in French, from opening it
 * to exporting a kept passage for Anki. The step methods at the top of the class hold the checks,
 * and each test slot replays the steps it depends on from its own start, so no slot relies on
 * another having run. The steps hand on state through the window itself (an open reader, panel or
 * sheet), through the reader pointer, and through the local model server whose address goes into
 * the settings. Translation, language pick and notebook steps must follow in that order, while the
 * bilingual pane needs only the open book.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/AnkiNotes.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// In milliseconds. Used where a wait covers the import, the opening of the book or a translation,
// which may outlast the default QTRY timeout of five seconds.
constexpr int engineTimeout = 30000;

const QString bookTitle = QStringLiteral("The Harbour");
// The thread through the whole journey: the first line of the page, the text the triple click must
// select, the first bilingual row, the notebook's term and the front of the exported note.
// Changing it also means changing the expected "Le marin", "port" and "El marinero".
const QString passage = QStringLiteral("The old sailor walked slowly down to the harbour.");
// One English page, its number alone on the last line as a footer.
const QStringList pageLines { passage, QStringLiteral("The boats were already out at sea."),
    QStringLiteral("He sat on the wall and watched the gulls for a long time."),
    QStringLiteral("Nobody waved to him."), QString(), QStringLiteral("1") };

// The texts of the visible labels under root (what a failed look-up saw).
QByteArray labelsUnder(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    // UTF-8 bytes rather than a QString, because QTRY_VERIFY2 takes its message as a const char
    // pointer.
    return texts.join(QStringLiteral(" | ")).toUtf8();
}

} // namespace

using AppTestSupport::chooseInMenuOf;
using AppTestSupport::visibleDialog;

// Reading an English book in French, as a user does it in the real window
// with the real engines (Apertium, through Spanish): a passage selected and
// translated, the translation language changed and kept, the passage kept
// in the notebook, the bilingual pane beside the page, and the notebook
// exported for Anki.
class TranslationJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<LoopbackModelServer> model;
    // A QPointer turns null when the view is destroyed, so the export step can wait for the reader
    // to be either gone or hidden without touching a dead object.
    QPointer<ReaderView> reader;

    LibraryView *library() const { return window->libraryView(); }

    // Dereferences reader without a check, so the steps that call it verify reader first.
    QToolButton *toolbarButton(const QString &name) const
    {
        return AppTestSupport::control<QToolButton>(reader->toolbar(), name);
    }

    // The label of the panel whose accessible name starts the same as text.
    static QLabel *labelStartingWith(QWidget *root, const QString &text)
    {
        // Matches the text of visible labels only and gives the first match, or null. Callers use
        // it both ways: to wait for a text to appear and to check that one is no longer shown.
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(text))
                return label;
        }
        return nullptr;
    }

    // The journey's steps, each a slot's checks; a slot takes the steps
    // before its own from a start of its own.
    void openAnEnglishBook()
    {
        // Made before the application starts, since the settings callback below reads its base
        // URL.
        model = std::make_unique<LoopbackModelServer>();
        AppTestSupport::StartOptions options;
        options.settings = [this](AppSettings *settings) {
            settings->setTranslationLanguage(QStringLiteral("fr"));
            // A language model on this computer: the pane offers its run.
            settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
            settings->setLlmBaseURLText(model->baseURL().toString());
            settings->setLlmModel(QStringLiteral("test-model"));
        };
        QVERIFY(startApp(std::move(options)));

        const QString path = env->path(QStringLiteral("harbour.pdf"));
        // The lines are joined into a single string, and one string makes one page: the last wait
        // of this step expects a page count of 1.
        TestPdfs::writeTextPdf(path, { pageLines.join(QLatin1Char('\n')) }, bookTitle);
        // Opened from the desktop: the file is imported into the library.
        window->openFiles({ path });
        LibraryGridModel *grid = library()->gridModel();
        QTRY_VERIFY_WITH_TIMEOUT(grid->rowCount() == 1, engineTimeout);
        QCOMPARE(grid->book(0).title, bookTitle);

        // The card chosen with the keyboard, then "Lire (PDF)".
        LibraryGridView *view = library()->grid();
        view->setFocus();
        view->setCurrentIndex(grid->index(0));
        QTest::keyClick(view, Qt::Key_Return);
        BookDetailView *sheet = nullptr;
        // The assignment sits inside the condition so that each retry fetches the sheet afresh,
        // null until it exists. The other waits that fill a pointer work the same way.
        QTRY_VERIFY((sheet = library()->bookSheet()) && sheet->isVisible());
        QAbstractButton *read = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)"))), engineTimeout);
        QTest::mouseClick(read, Qt::LeftButton);
        // Waits for more than a visible window: the controller must have its page and the reader
        // its text source, because the next steps read the page's text and use the translation
        // buttons.
        QTRY_VERIFY_WITH_TIMEOUT((reader = visibleDialog<ReaderView>()) && reader->pdfReader()->controller()
                && reader->pdfReader()->controller()->pageCount() == 1 && reader->hasTextSource(),
            engineTimeout);
    }

    void translateASelectedPassageIntoFrench()
    {
        QVERIFY(reader);
        PdfView *view = reader->pdfReader()->pdfView();
        const PageText text = view->document()->pageText(0);
        // Finds where the passage starts in the extracted text, so that the click can be aimed
        // from the text's own geometry instead of fixed coordinates. If it is missing, the message
        // prints what was extracted.
        const int at = int(text.text.indexOf(passage));
        QVERIFY2(at >= 0, qPrintable(text.text));
        // A triple click selects the line.
        const QPoint onLine = view->mapFromPage(0, text.lineRects(at, at + 5).first()).center().toPoint();
        // All three clicks land on the same point, within the first characters of the passage. As
        // the passage is a line of its own, the selection must equal it exactly, with no
        // neighbouring text.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTRY_COMPARE(reader->pdfReader()->controller()->selection(), std::optional<QString>(passage));

        QToolButton *translate = toolbarButton(QStringLiteral("Traduire"));
        QVERIFY(translate && translate->isEnabled());
        QTest::mouseClick(translate, Qt::LeftButton);
        TranslationPanel *panel = nullptr;
        QTRY_VERIFY((panel = visibleDialog<TranslationPanel>()));
        QTRY_VERIFY(labelStartingWith(panel, passage));
        // English to French goes through Spanish: two Apertium pairs in turn.
        QLabel *french = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((french = labelStartingWith(panel, QStringLiteral("Le marin"))),
            labelsUnder(panel).constData(), engineTimeout);
        // "Le marin" proves only the start of the sentence; "port" stands for the harbour at its
        // end.
        QVERIFY2(french->text().contains(QStringLiteral("port")), qPrintable(french->text()));
        // Checked without waiting: the progress text must already be gone when the translation
        // shows.
        QVERIFY(!labelStartingWith(panel, QStringLiteral("Traduction…")));
    }

    void pickALanguageInThePanel()
    {
        // The panel left open by the translation step; without that step there is none and the
        // check stops here.
        TranslationPanel *panel = visibleDialog<TranslationPanel>();
        QVERIFY(panel);
        QToolButton *language
            = AppTestSupport::control<QToolButton>(panel, QStringLiteral("Langue de traduction\u00a0: Français"));
        QVERIFY(language);
        QVERIFY(chooseInMenuOf(language, ReadingLanguages::pickerLabel(QStringLiteral("es"))));
        // The pick becomes the application's translation language, stored at once.
        QCOMPARE(app->settings()->translationLanguage(), QStringLiteral("es"));
        // Read from the underlying store as well as through the getter, so a value held only in
        // memory would not pass. The journey started with "fr", so "es" can only come from the
        // pick.
        QCOMPARE(app->settings()->defaults().value(QStringLiteral("lirabel.language.translation")).toString(),
            QStringLiteral("es"));
        QTRY_VERIFY2_WITH_TIMEOUT(labelStartingWith(panel, QStringLiteral("El marinero")),
            labelsUnder(panel).constData(), engineTimeout);

        // The button's name carries the current language, so it is looked up again under its new
        // name. Finding it also proves that the button followed the pick. The name has a no-break
        // space before the colon.
        language
            = AppTestSupport::control<QToolButton>(panel, QStringLiteral("Langue de traduction\u00a0: Espagnol"));
        QVERIFY(language);
        QVERIFY(chooseInMenuOf(language, ReadingLanguages::pickerLabel(QStringLiteral("fr"))));
        QCOMPARE(app->settings()->translationLanguage(), QStringLiteral("fr"));
        // Translated already: served from the cache.
        QTRY_VERIFY(labelStartingWith(panel, QStringLiteral("Le marin")));
        // This label tells a cached answer from a second translation, which would show the same
        // French text.
        QVERIFY(labelStartingWith(panel, QStringLiteral("Déjà traduit")));
    }

    void keepThePassageInTheNotebook()
    {
        TranslationPanel *panel = visibleDialog<TranslationPanel>();
        QVERIFY(panel);
        QAbstractButton *add = AppTestSupport::control(panel, QStringLiteral("Ajouter au carnet"));
        QVERIFY(add && add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        // Looked up at once, with no retry: the panel must show the passage as kept as soon as the
        // click returns.
        QVERIFY(AppTestSupport::control(panel, QStringLiteral("Dans le carnet")));
        QAbstractButton *close = AppTestSupport::control(panel, QStringLiteral("Fermer"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!visibleDialog<TranslationPanel>());
    }

    void showThePageInFrenchBesideIt()
    {
        QVERIFY(reader);
        QToolButton *bilingual = toolbarButton(QStringLiteral("Bilingue"));
        QVERIFY(bilingual && bilingual->isEnabled());
        QTest::mouseClick(bilingual, Qt::LeftButton);
        TranslationPane *pane = reader->translationPane();
        QVERIFY(pane && pane->isVisible());
        BilingualPage *page = reader->bilingualPage();
        QVERIFY(page);
        // Both halves are needed: before any row exists nothing is pending either, and the wait
        // would end too early.
        QTRY_VERIFY_WITH_TIMEOUT(!page->rows().isEmpty() && page->pendingRows().isEmpty(), engineTimeout);
        QCOMPARE(page->failure(), std::optional<QString>());
        // The four sentences; the page number in the footer is none of them.
        QCOMPARE(page->rows().size(), 4);
        QCOMPARE(page->rows().first().source, passage);
        // Compares the pane's labels with the page's rows by id. The translation is dereferenced
        // directly, which relies on the wait above for no pending rows. The second comparison
        // catches a row that merely repeats its English source.
        for (const BilingualPage::Row &row : page->rows()) {
            QLabel *shown = pane->rowLabel(row.id);
            QVERIFY(shown && shown->isVisible());
            QCOMPARE(shown->text(), *row.translation);
            QVERIFY2(shown->text() != row.source, qPrintable(row.source));
        }
        const QString first = pane->rowLabel(page->rows().first().id)->text();
        QVERIFY2(first.startsWith(QStringLiteral("Le marin")), qPrintable(first));
        // "Personne" answers "Nobody waved to him.", so the first and last rows together show that
        // the page's order is kept.
        QVERIFY(pane->rowLabel(page->rows().last().id)->text().startsWith(QStringLiteral("Personne")));

        // With a language model configured, its run is offered too.
        auto *actions = pane->findChild<QToolButton *>(QStringLiteral("actionsButton"));
        QVERIFY(actions && actions->menu());
        // Only the presence of a visible action is checked; it is not triggered, so no run over
        // the book starts here.
        bool offered = false;
        for (QAction *action : actions->menu()->actions())
            offered = offered
                || (action->text() == QStringLiteral("Traduire tout le livre") && action->isVisible());
        QVERIFY(offered);
    }

    void exportTheNotebookForAnki()
    {
        QVERIFY(reader);
        QToolButton *close = toolbarButton(QStringLiteral("Fermer"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing may hide the reader or delete it; either counts as closed.
        QTRY_VERIFY(!reader || !reader->isVisible());
        BookDetailView *sheet = library()->bookSheet();
        QVERIFY(sheet);
        // The book's sheet is still open behind the reader and has to go before the library's own
        // button is used.
        QTest::mouseClick(AppTestSupport::control(sheet, QStringLiteral("Fermer")), Qt::LeftButton);
        QTRY_VERIFY(!library()->bookSheet());

        QAbstractButton *words = AppTestSupport::control(library(), QStringLiteral("Vocabulaire"));
        QVERIFY(words);
        QTest::mouseClick(words, Qt::LeftButton);
        VocabularyView *notebook = nullptr;
        QTRY_VERIFY((notebook = window->vocabularySheet()) && notebook->isVisible());
        auto *entries = notebook->findChild<QListWidget *>(QStringLiteral("entries"));
        QVERIFY(entries && entries->isVisible());
        QCOMPARE(entries->count(), 1);
        QLabel *term = entries->itemWidget(entries->item(0))->findChild<QLabel *>(QStringLiteral("term"));
        QVERIFY(term);
        QCOMPARE(term->text(), passage);

        QVERIFY(chooseInMenuOf(AppTestSupport::control<QToolButton>(notebook, QStringLiteral("Exporter")),
            QStringLiteral("Copier pour Anki")));
        // One note with two fields: the passage in front, and a back of two lines, the translation
        // then the passage again. Front and last line are equal here because the kept term is
        // itself a whole sentence.
        const QList<QStringList> notes = AnkiNotes::read(QGuiApplication::clipboard()->text());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().size(), 2);
        QCOMPARE(notes.first().first(), passage);
        const QStringList back = notes.first().last().split(QLatin1Char('\n'));
        QCOMPARE(back.size(), 2);
        QVERIFY2(back.first().startsWith(QStringLiteral("Le marin")), qPrintable(back.first()));
        QCOMPARE(back.last(), passage);
        notebook->close();
        QTRY_VERIFY(!window->vocabularySheet());
    }
private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        // The pointer is dropped before the application is left, and the server is released only
        // afterwards. The result is kept in a variable because a failing QVERIFY returns at once
        // and would skip the reset.
        reader.clear();
        const bool left = leaveHome();
        model.reset();
        QVERIFY(left);
    }

    void opensAnEnglishBook() { openAnEnglishBook(); }
    void translatesASelectedPassageIntoFrench()
    {
        // A failed check returns only from the function it stands in, so earlier steps go through
        // JOURNEY_STEP, while the last step is called plainly as nothing follows it.
        JOURNEY_STEP(openAnEnglishBook());
        translateASelectedPassageIntoFrench();
    }
    void keepsTheLanguagePickedInThePanel()
    {
        JOURNEY_STEP(openAnEnglishBook());
        JOURNEY_STEP(translateASelectedPassageIntoFrench());
        pickALanguageInThePanel();
    }
    void keepsThePassageInTheNotebook()
    {
        JOURNEY_STEP(openAnEnglishBook());
        JOURNEY_STEP(translateASelectedPassageIntoFrench());
        keepThePassageInTheNotebook();
    }
    void showsThePageInFrenchBesideIt()
    {
        JOURNEY_STEP(openAnEnglishBook());
        showThePageInFrenchBesideIt();
    }
    void exportsTheNotebookForAnki()
    {
        JOURNEY_STEP(openAnEnglishBook());
        JOURNEY_STEP(translateASelectedPassageIntoFrench());
        JOURNEY_STEP(keepThePassageInTheNotebook());
        exportTheNotebookForAnki();
    }
};

LIRABEL_TEST(TranslationJourneyTests);

#include "tst_JourneyTranslation.moc"
