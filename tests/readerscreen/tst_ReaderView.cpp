/*
 * Drives a whole reader through its toolbar, keys and panes, and checks what is shown, what
 * reaches the PDF and what the stores keep. Tests build a ReaderScreenFixture, prepare its stores
 * if they need to, open the reader and then act on it. Gathering sentences, loading bilingual rows
 * and sending positions end later, so their results are awaited through the event loop with QTRY
 * macros or signal spies, while effects that must be immediate are compared directly. Many
 * expected numbers rest on numberedBook(), which puts three sentences on a page.
 */
#include "CalibreKit/CalibreClient.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/BilingualRefresh.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/SplitReader.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"
#include "ReaderScreenFixture.h"
#include "tests/calibre/FakeTransport.h"
#include "tests/support/Deadline.h"
#include "tests/support/TestRegistry.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

using Item = ReaderToolbar::Item;

namespace {

// Reads the action's own flag: whether the reader offers the item, not whether its button finds
// room in the bar.
bool shows(ReaderView *reader, Item item)
{
    return reader->toolbar()->action(item)->isVisible();
}

// Gathers the labels at every depth below the widget, empty ones included, so callers look for a
// text rather than count on a position.
QStringList labelsOf(QWidget *widget)
{
    QStringList texts;
    for (QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// The end is one past the first full stop. In "Page 0 opens here." the stop is at index 17, so
// characters 0 to 18 are selected, 18 left out.
void selectFirstLine(ReaderView *reader, int page)
{
    PdfView *view = reader->pdfReader()->pdfView();
    const PageText text = view->document()->pageText(page);
    view->setSelection(
        PdfSelection::between(*view->document(), { page, 0 }, { page, int(text.text.indexOf('.')) + 1 }));
}

// Opens the file afresh from disk, so it counts what was really saved and not what the open reader
// holds in memory.
int highlightsInFile(const QString &path, int page)
{
    int count = 0;
    for (const PdfAnnotation &annotation : PdfDocument::open(path)->annotations(page))
        count += annotation.subtype == QStringLiteral("Highlight") ? 1 : 0;
    return count;
}

} // namespace

// Private slots are the tests Qt Test runs. A slot whose name ends in _data fills the rows for the
// test of the same name.
class ReaderViewTests : public QObject
{
    Q_OBJECT

private slots:
    void documentChoice_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        // The texts stay empty for a PDF because the test compares them only when a notice is
        // expected.
        QTest::newRow("PDF") << "PDF"
                             << "book.pdf" << true << QString() << QString();
        QTest::newRow("pdf in lower case") << "pdf"
                                           << "book.pdf" << true << QString() << QString();
        // The notice keeps the format as it was spelled, hence "Format Epub", and ends with the
        // bare file name. The space before each colon is a non-breaking one, and the comparison is
        // exact.
        QTest::newRow("Epub")
            << "Epub"
            << "book.epub" << false << "Format Epub"
            << QStringLiteral("Lirabel n'affiche pas encore les EPUB sur ce système\u00a0: ouvre le fichier avec "
                              "une autre application de lecture.\n\nLe fichier est prêt sur l'appareil\u00a0: book.epub");
        QTest::newRow("cbz")
            << "cbz"
            << "12.cbz" << false << "Format cbz"
            << "Lirabel ne sait pas encore afficher le format cbz.\n\nLe fichier est prêt sur "
               "l'appareil\u00a0: 12.cbz";
    }

    void documentChoice()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(bool, pdf);
        QFETCH(QString, title);
        QFETCH(QString, description);
        ReaderScreenFixture f(format, pdf ? numberedBook(2) : QByteArray("PK\x03\x04"), name);
        f.open();
        // Exactly one of the two exists: pages for a PDF, a notice for any other format in these
        // rows.
        QCOMPARE(f.reader->pdfReader() != nullptr, pdf);
        QCOMPARE(f.reader->notice() != nullptr, !pdf);
        if (!pdf) {
            QCOMPARE(ReaderView::noticeTitle(f.file), title);
            QCOMPARE(ReaderView::noticeDescription(f.file), description);
            const QStringList texts = labelsOf(f.reader->notice());
            QVERIFY(texts.contains(title));
            QVERIFY(texts.contains(description));
            // The notice repeats the format and the file name, so its text must be plain: markup
            // in a name would otherwise be interpreted. Labels that are empty or carry a picture
            // are exempt.
            for (QLabel *label : f.reader->notice()->findChildren<QLabel *>())
                QVERIFY(label->textFormat() == Qt::PlainText || label->text().isEmpty()
                    || label->pixmap().isNull() == false);
            // A file the reader does not show offers only closing: no page,
            // so no bilingual page either.
            QVERIFY(shows(f.reader.get(), Item::close));
            for (Item item : { Item::bilingual, Item::translate, Item::highlight, Item::driving, Item::digests,
                     Item::listen })
                QVERIFY(!shows(f.reader.get(), item));
        }
    }

    void windowModalWithItsMinimumSize()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        f.open();
        QCOMPARE(f.reader->windowModality(), Qt::WindowModal);
        // 700×800 where the screen has room; never more than the screen.
        const QSize room = f.reader->screen()->availableSize();
        // On a screen with 1280×800 available this gives a width of min(700, 1264) = 700 and a
        // height of min(800, 752) = 752.
        QCOMPARE(f.reader->minimumSize().width(), std::min(700, room.width() - 16));
        QCOMPARE(f.reader->minimumSize().height(), std::min(800, room.height() - 48));
        QCOMPARE(f.reader->windowTitle(), QStringLiteral("Livre d'essai"));
    }

    void keysCloseTheReaderAsFermerDoes_data()
    {
        QTest::addColumn<bool>("onThePage");
        QTest::addColumn<QKeyCombination>("keys");
        // Focus may be on the dialog or on the page inside it, and the page view must not keep
        // these keys to itself.
        QTest::newRow("Escape on the reader") << false << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Escape on the page") << true << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Ctrl+W on the page") << true << QKeyCombination(Qt::CTRL | Qt::Key_W);
    }

    void keysCloseTheReaderAsFermerDoes()
    {
        QFETCH(bool, onThePage);
        QFETCH(QKeyCombination, keys);
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        f.open();
        // The spy comes before the key press because the dialog finishes while the key is being
        // handled. The count is then compared without waiting.
        QSignalSpy finished(f.reader.get(), &QDialog::finished);
        QWidget *target
            = onThePage ? static_cast<QWidget *>(f.reader->pdfReader()->pdfView()) : f.reader.get();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(!f.reader->isVisible());
    }

    void opensAtTheSavedPageAndOffersTheSourceItems()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(6));
        f.savePage(4);
        f.open();
        // Compared straight after open(), so the reader has to be on its saved page by the time it
        // is shown.
        QCOMPARE(f.reader->pdfReader()->controller()->currentPage(), 4);
        QVERIFY(f.reader->hasTextSource());
        QVERIFY(shows(f.reader.get(), Item::listen));
        QVERIFY(!shows(f.reader.get(), Item::driving)); // no driving mode given
        QVERIFY(!f.reader->driving());
        QVERIFY(!shows(f.reader.get(), Item::digests)); // no digest store given
        QVERIFY(!shows(f.reader.get(), Item::translate));
    }

    void selectionOffersTranslateAndHighlight()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        f.open();
        selectFirstLine(f.reader.get(), 0);
        // The selected text comes back with its full stop, and the toolbar follows without a turn
        // of the event loop.
        QCOMPARE(f.reader->pdfSelection(), std::optional<QString>(QStringLiteral("Page 0 opens here.")));
        QVERIFY(shows(f.reader.get(), Item::translate));
        QVERIFY(shows(f.reader.get(), Item::highlight));
        QCOMPARE(f.reader->toolbar()->highlightMenu()->actions().size(), qsizetype(5));
        f.reader->pdfReader()->pdfView()->clearSelection();
        QVERIFY(!shows(f.reader.get(), Item::translate));
    }

    void translateOpensThePanelAtOnce()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        f.open();
        selectFirstLine(f.reader.get(), 0);
        f.reader->toolbar()->action(Item::translate)->trigger();
        // Checked without waiting: the panel must be there before any translation has arrived.
        QVERIFY(qobject_cast<TranslationPanel *>(f.reader->openSheet()));
        QVERIFY(f.reader->openSheet()->isVisible());
        // Escape closes the sheet, not the reader.
        QTest::keyClick(f.reader->openSheet(), Qt::Key_Escape);
        // The sheet may let go only once the event loop runs, so its end is awaited. The reader
        // must still be open after it.
        QTRY_VERIFY(!f.reader->openSheet());
        QVERIFY(f.reader->isVisible());
    }

    void highlightIsWrittenAndShownAfterReopening()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(3));
        // Starts with annotations hidden, so that the test shows highlighting turning them on
        // again. A new highlight would otherwise be made and not seen.
        f.settings->defaults().setValue(ReaderView::annotationsVisibleKey(), false);
        f.savePage(1);
        f.open();
        selectFirstLine(f.reader.get(), 1);
        f.reader->highlight(BookAnnotation::Tint::blue);
        // Highlighting uses up the selection, and the highlight item leaves with it.
        QVERIFY(!f.reader->pdfSelection());
        QVERIFY(!shows(f.reader.get(), Item::highlight));
        QCOMPARE(f.settings->defaults().value(ReaderView::annotationsVisibleKey()).toBool(), true);
        // Closing at once waits for the save in progress.
        {
            // The inner scope keeps the time limit to the close alone.
            const Deadline bound("closing the book while its save runs");
            f.reader->reject();
        }
        // Read with no wait in between: the highlight has to be in the file by the time reject()
        // returns.
        QCOMPARE(highlightsInFile(f.file.path(), 1), 1);
        f.reader.reset();

        f.open();
        QCOMPARE(f.reader->pdfReader()->controller()->currentPage(), 1);
        QCOMPARE(f.reader->pdfReader()->controller()->annotations()->count(), 1);
        // The second reader finds the setting turned on by the highlight, so the annotation read
        // from the file is displayed.
        QVERIFY(f.reader->pdfReader()->pdfView()->document()->annotations(1).first().shouldDisplay);
    }

    void failedSaveIsShownAndRetriedOnClose()
    {
        // The book gets a folder of its own, so that it can be removed without touching the stores
        // beside it.
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2), QStringLiteral("books/book.pdf"));
        f.open();
        PDFController *controller = f.reader->pdfReader()->controller();
        // Removed after open(), so the reader already has its document and only the later save
        // finds nowhere to write.
        QVERIFY(QDir(f.env.path("books")).removeRecursively());
        selectFirstLine(f.reader.get(), 0);
        // Listens before the highlight starts the save, so that its result can't be missed.
        QSignalSpy finished(controller, &PDFController::saveFinished);
        f.reader->highlight(BookAnnotation::Tint::yellow);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(f.reader->saveMessage()->isVisible());
        QCOMPARE(f.reader->saveMessage()->text(),
            QStringLiteral("Impossible d'enregistrer le PDF. Nouvel essai à la fermeture du livre."));
        QCOMPARE(f.reader->saveMessage()->textFormat(), Qt::PlainText);
        // Only the folder comes back, not the book. The PDF read below exists because closing
        // wrote it again, highlight included.
        QVERIFY(QDir().mkpath(f.env.path("books")));
        {
            const Deadline bound("closing the book while its save is retried");
            f.reader->reject();
        }
        QCOMPARE(highlightsInFile(f.file.path(), 0), 1);
    }

    void closingFlushesPositionsAndStopsListening()
    {
        using namespace CalibreKit;
        // Four pages leave room to start on page 2 and turn to page 3, so the position sent at the
        // end differs from the one saved at the start.
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(4));
        // Bound to a server that would get the positions an hour from now.
        auto transport = std::make_shared<FakeTransport>();
        transport->setHandler([](const HTTPRequest &, std::stop_token) { return HTTPResponse { 200, {}, {} }; });
        ServerCapabilities syncing;
        syncing.positionSync = true;
        // The store is swapped before open(), because the reader keeps the plain pointer it gets
        // from services(). With a delay of an hour, a position arriving within the few seconds of
        // the wait below must have been sent by the closing itself.
        f.locations = std::make_unique<ReadingLocationStore>(
            CalibreClient(CalibreServer { QUrl("http://127.0.0.1:9"), CalibreServer::Credentials { "marie", "s" },
                              QString("lib") },
                transport),
            syncing, std::nullopt, f.env.path("Positions"), std::chrono::hours(1));
        // Has to follow the swap, so that the page is saved in the store the reader will use.
        f.savePage(2);
        f.open();
        f.reader->startListening(ReaderNarration::Language::original);
        QTRY_VERIFY(f.reader->listening()->narration());
        QVERIFY(f.reader->narrationBar());
        // While the narration bar is up, the toolbar no longer offers to start listening.
        QVERIFY(!shows(f.reader.get(), Item::listen));
        QCOMPARE(f.spoken.size(), 1);
        // Narration starts from the page on screen, here the saved one, not from the beginning of
        // the book.
        QCOMPARE(f.spoken.first().first().text, QStringLiteral("Page 2 opens here."));
        QVERIFY(f.reader->listening()->player()->state().isSpeaking());
        // The spoken sentence is marked in its page.
        PdfView *view = f.reader->pdfReader()->pdfView();
        // The mark is awaited before the page is turned, since marking a sentence can bring its
        // page back and would undo the turn.
        QTRY_COMPARE(view->transientMarkPage(), 2);
        QTest::keyClick(view, Qt::Key_PageDown);
        QTRY_COMPARE(f.reader->pdfReader()->controller()->currentPage(), 3);
        f.reader->reject();
        // Both are checked right after reject(): listening must have stopped by the time it
        // returns, not some time later.
        QVERIFY(!f.reader->listening()->narration());
        QVERIFY(!f.reader->listening()->isPreparing());
        // Closing sends the page left on at once.
        const auto sentPage = [&transport](const QString &page) {
            // Looks through every request so far, as page 2 may have been sent too. Requests
            // without a body are passed over, and "pos" must be the text "3", not the number 3.
            const auto requests = transport->requests();
            return std::any_of(requests.begin(), requests.end(), [&](const HTTPRequest &request) {
                return request.body
                    && QJsonDocument::fromJson(*request.body).object().value("pos") == QJsonValue(page);
            });
        };
        QTRY_VERIFY(sentPage(QStringLiteral("3")));
        // Nothing may be left waiting for a later attempt once the server has answered.
        QCOMPARE(f.locations->pendingCount(), 0);
    }

    void turningThePageWhileTheRestIsGatheredLosesNothing()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(10));
        f.open();
        f.reader->startListening(ReaderNarration::Language::original);
        // Beyond the first window, before it has arrived: the first spoken
        // sentence brings the page back, and the rest follows the first window.
        f.reader->pdfReader()->controller()->goTo(9);
        // The player may not be there yet, so it is tested before its narrator is asked for.
        QTRY_VERIFY(f.reader->listening()->player() && f.reader->listening()->player()->narrator());
        auto *narrator = qobject_cast<FakeNarrator *>(f.reader->listening()->player()->narrator());
        // Ten pages of three sentences. The narrator made for the first window grows to all 30,
        // which is why the pointer taken above stays in use.
        QTRY_COMPARE(narrator->segments().size(), 30);
        QCOMPARE(narrator->segments().first().text, QStringLiteral("Page 0 opens here."));
        QCOMPARE(narrator->segments().last().text, QStringLiteral("And it closes now."));
        // One list handed over means one narrator made: the rest was added to it instead of
        // starting a second.
        QCOMPARE(f.spoken.size(), 1);
    }

    void preparationCancelledByClosingStartsNothing()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(4));
        f.open();
        // Created before listening starts, so that it sees the change into preparing.
        QSignalSpy preparing(f.reader->listening(), &ReaderListening::preparingChanged);
        f.reader->startListening(ReaderNarration::Language::original);
        // The event loop has not run since the start, so the gathered sentences can't have been
        // delivered yet.
        QVERIFY(f.reader->listening()->isPreparing());
        QToolButton *listen = f.reader->toolbar()->listenButton();
        // A turning indicator in place of the title, the name kept for
        // assistive tools; the keys stay on it, told that it prepares, and a
        // second press starts nothing more.
        QVERIFY(f.reader->toolbar()->showsSpinner());
        QCOMPARE(listen->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(listen->accessibleName(), QStringLiteral("Écouter"));
        QCOMPARE(listen->accessibleDescription(), QStringLiteral("Préparation…"));
        QVERIFY(listen->isEnabled());
        listen->click();
        // Still the one change from the start. A second press that began or cancelled anything
        // would add another.
        QCOMPARE(preparing.size(), 1);
        f.reader->reject();
        QVERIFY(!f.reader->listening()->isPreparing());
        QVERIFY(!f.reader->toolbar()->showsSpinner());
        QCOMPARE(listen->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // Let any gathering still running end: nothing may start speaking.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!f.reader->listening()->narration());
        QVERIFY(f.spoken.isEmpty());
    }

    void closingTheNarrationBarBringsListeningBack()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        f.open();
        f.reader->startListening(ReaderNarration::Language::original);
        QTRY_VERIFY(f.reader->narrationBar());
        QVERIFY(!f.reader->toolbar()->showsSpinner());
        f.reader->narrationBar()->closeNarration();
        // The narration ends at once, while the bar itself may go only when the event loop runs,
        // hence the wait on the next line.
        QVERIFY(!f.reader->listening()->narration());
        QTRY_VERIFY(!f.reader->narrationBar());
        QVERIFY(shows(f.reader.get(), Item::listen));
        // -1 means that no page carries a mark.
        QCOMPARE(f.reader->pdfReader()->pdfView()->transientMarkPage(), -1);
        // After listening, the book's language has a name of its own. "Langue originale" is the
        // title a freshly opened reader gives, as bilingualPaneFollowsThePage checks.
        QVERIFY(f.reader->bookLanguageTitle() != QStringLiteral("Langue originale"));
    }

    void bilingualPaneFollowsThePage()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(3));
        f.open();
        QCOMPARE(f.reader->bookLanguageTitle(), QStringLiteral("Langue originale"));
        f.reader->toggleBilingual();
        QVERIFY(f.reader->translationPane());
        QVERIFY(f.reader->split()->showsSecondary());
        QVERIFY(f.reader->toolbar()->action(Item::bilingual)->isChecked());
        // With the bilingual page open, the listen button carries a menu.
        QVERIFY(f.reader->toolbar()->listenButton()->menu());
        // Created after the pane opened, which is soon enough because the load ends only once the
        // event loop runs again.
        QSignalSpy loaded(f.reader->bilingualRefresh(), &BilingualRefresh::loaded);
        QVERIFY(loaded.wait(5000));
        // The signal carries the number of sentences loaded, here the three of page 0.
        QCOMPARE(loaded.last().first().toInt(), 3);
        QTRY_COMPARE(f.reader->bilingualPage()->rows().size(), qsizetype(3));
        QCOMPARE(f.reader->bilingualPage()->rows().first().source, QStringLiteral("Page 0 opens here."));

        // A burst of page turns costs one load, of the last page.
        PdfView *view = f.reader->pdfReader()->pdfView();
        // Forgets the first load, so that the count below belongs to the two page turns alone.
        loaded.clear();
        // Both keys are sent one after the other without waiting, so the pages go from 0 to 2
        // before a rebuild can run. Waiting between them could give two loads.
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::keyClick(view, Qt::Key_PageDown);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.size(), 1);
        QTRY_VERIFY(!f.reader->bilingualPage()->rows().isEmpty()
            && f.reader->bilingualPage()->rows().first().source == QStringLiteral("Page 2 opens here."));

        // Hiding the pane drops a waiting rebuild and keeps the page.
        BilingualPage *page = f.reader->bilingualPage();
        // The page turn leaves a rebuild waiting, and hiding the pane straight after must cancel
        // it.
        QTest::keyClick(view, Qt::Key_PageUp);
        f.reader->toggleBilingual();
        QVERIFY(!f.reader->bilingualRefresh()->isPending());
        QVERIFY(!f.reader->split()->showsSecondary());
        f.reader->toggleBilingual();
        // The same object as before: showing the pane again reuses the bilingual page instead of
        // building another.
        QCOMPARE(f.reader->bilingualPage(), page);
    }

    void storedFractionsAreSharedByReaders()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        f.open();
        // The shares used when nothing has been stored, one for each layout.
        QCOMPARE(f.reader->split()->sideBySideFraction(), 0.62);
        QCOMPARE(f.reader->split()->stackedFraction(), 0.68);
        f.reader->toggleBilingual();
        // Stands in for dragging the divider. The first reader is then destroyed, so the 0.5 found
        // by the second can only come from what the fixture keeps.
        emit f.reader->split()->sideBySideFractionChanged(0.5);
        f.reader.reset();
        f.open();
        QCOMPARE(f.reader->split()->sideBySideFraction(), 0.5);
    }

    void digestsOpenOverTheBooksText()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(2));
        DigestStore digests(f.env.path("Digests"));
        LanguageModel::UsageMeter usage(f.settings->defaults());
        // open() would use services() as it is, without digests or usage, so this test builds a
        // reader of its own.
        ReaderServices services = f.services();
        services.digests = &digests;
        services.usage = &usage;
        // Declared after the stores it uses, so that it is destroyed before them.
        ReaderView reader(f.file, services);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QVERIFY(shows(&reader, Item::digests));
        reader.toolbar()->action(Item::digests)->trigger();
        // The sheet is looked at without waiting, so it must open as soon as the item is
        // triggered.
        QVERIFY(qobject_cast<DigestView *>(reader.openSheet()));
        QVERIFY(reader.openSheet()->isVisible());
        QCOMPARE(reader.openSheet()->windowModality(), Qt::WindowModal);
    }

    void listeningPaneShowsTheSpokenSentenceAndTheNextEleven()
    {
        ReaderScreenFixture f(QStringLiteral("PDF"), numberedBook(10));
        f.open();
        f.reader->toggleBilingual();
        f.reader->startListening(ReaderNarration::Language::original);
        // Waits until a sentence is in focus, by which time there is a narrator to steer.
        QTRY_VERIFY(f.reader->listening()->focus());
        QSignalSpy loaded(f.reader->bilingualRefresh(), &BilingualRefresh::loaded);
        auto *narrator = qobject_cast<FakeNarrator *>(f.reader->listening()->player()->narrator());
        QVERIFY(narrator);
        // Three sentences to a page put index 3 at the start of page 1.
        narrator->speakAt(3);
        QVERIFY(loaded.wait(5000));
        // The spoken sentence and the next eleven: indexes 3 to 14, so 12 rows.
        QCOMPARE(loaded.last().first().toInt(), 12);
        QTRY_VERIFY(!f.reader->bilingualPage()->rows().isEmpty()
            && f.reader->bilingualPage()->rows().first().source == QStringLiteral("Page 1 opens here."));
        // Near the end only what is left, once the rest of the book has joined the first window.
        QCOMPARE(f.spoken.first().size(), ReaderListening::firstWindow);
        // Speaking at index 25 below needs the sentences that follow the first window, so all 30
        // are awaited.
        QTRY_COMPARE(narrator->segments().size(), 30);
        QCOMPARE(f.spoken.size(), 1);
        narrator->speakAt(25);
        QVERIFY(loaded.wait(5000));
        // From index 25 only 25 to 29 are left, so 5 rows instead of 12.
        QCOMPARE(loaded.last().first().toInt(), 5);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp file; its
// generated code needs to see the class.
LIRABEL_TEST(ReaderViewTests);
#include "tst_ReaderView.moc"
