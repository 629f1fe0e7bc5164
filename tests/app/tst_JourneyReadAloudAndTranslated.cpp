#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/ReaderNarration.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int engineTimeout = 30000;

// A chapter's first page: its title, a paragraph whose sentence runs over
// two lines, and the page number as a footer.
const QStringList chapterPage { QStringLiteral("The Return"),
    QStringLiteral("Thomas went on walking slowly along the old harbour wall until"),
    QStringLiteral("the lights of the town came on one by one behind him."),
    QStringLiteral("He had learned the whole of that evening by"), QStringLiteral("heart."), QString(),
    QStringLiteral("Page 12") };

// A French novel set with hyphenation over two pages: words cut by the
// lines' ends and by the page's end, dialogue with its tag.
const QStringList novelPages {
    QStringLiteral("Elle aimait les romans d'aven-\nture et les longues promenades au bord du lac.\n"
                   "« Êtes-vous certaine ? » demanda le contrôleur\ndu train. Le soir, les grilles se fer-"),
    QStringLiteral("ment très tôt et on mange des châtai-\ngnes grillées."),
};

// The novel's sentences as they read, the last one starting on the first page.
const QStringList novelSentences {
    QStringLiteral("Elle aimait les romans d'aventure et les longues promenades au bord du lac."),
    QStringLiteral("« Êtes-vous certaine ? » demanda le contrôleur du train."),
    QStringLiteral("Le soir, les grilles se ferment très tôt et on mange des châtaignes grillées."),
};

// A picture between two pages of text, and what listening says of it.
const QStringList picturedPages { QStringLiteral("Le train partit avant l'aube. Il faisait froid."),
    QString(), QStringLiteral("Le lendemain, il pleuvait sur la ville.") };
const QString noText = QStringLiteral("Cette page ne contient aucun texte (image ou page numérisée).");

QStringList texts(const QList<NarrationSegment> &segments)
{
    QStringList result;
    for (const NarrationSegment &segment : segments)
        result << segment.text;
    return result;
}

// Entry titles of a menu, "✓" before the checked one.
QStringList entries(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isChecked() ? QStringLiteral("✓") : QString()) + action->text();
    return titles;
}

} // namespace

// What the user hears and reads of a page: the reader's narration speeds
// read as the rates they set, in French; a chapter title is spoken alone and
// the page number not at all, aloud and in the bilingual pane; a passage
// selected over a line break is translated and kept as it reads.
class JourneyReadAloudAndTranslatedTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    ReaderView *openChapter()
    {
        AppTestSupport::StartOptions options;
        options.settings
            = [](AppSettings *settings) { settings->setTranslationLanguage(QStringLiteral("fr")); };
        return startApp(std::move(options))
            ? AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("return.pdf")),
                { chapterPage.join(QLatin1Char('\n')) }, QStringLiteral("The Return"))
            : nullptr;
    }

    // The novel in the reader, translated into Spanish.
    ReaderView *openNovel()
    {
        AppTestSupport::StartOptions options;
        options.settings
            = [](AppSettings *settings) { settings->setTranslationLanguage(QStringLiteral("es")); };
        return startApp(std::move(options)) ? AppTestSupport::openNewPdf(
                   *window, env->path(QStringLiteral("roman.pdf")), novelPages, QStringLiteral("Le Roman"))
                                            : nullptr;
    }

    static ReaderNarration *listen(ReaderView *reader)
    {
        QToolButton *listen
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Écouter"));
        if (!listen || !listen->isEnabled())
            return nullptr;
        // Beside the bilingual pane it asks which language: the book's own, first.
        if (QMenu *languages = listen->menu())
            languages->actions().constFirst()->trigger();
        else
            QTest::mouseClick(listen, Qt::LeftButton);
        if (!QTest::qWaitFor(
                [&] {
                    return reader->narrationBar() && reader->listening()->narration()
                        && !reader->listening()->narration()->segments().isEmpty();
                },
                engineTimeout))
            return nullptr;
        return reader->listening()->narration();
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void narrationSpeedsReadAsTheRatesTheySet()
    {
        ReaderView *reader = openChapter();
        QVERIFY(reader);
        QVERIFY(listen(reader));
        auto *speed = reader->narrationBar()->findChild<QToolButton *>(QStringLiteral("speedButton"));
        QVERIFY(speed);
        QCOMPARE(speed->text(), QStringLiteral("1×"));
        QMenu *menu = ButtonMenu::of(speed);
        QVERIFY(menu);
        // The audiobook player's speeds and labels, decimal comma and all.
        QCOMPARE(
            entries(menu), (QStringList { "0,75×", "✓1×", "1,25×", "1,5×", "1,75×", "2×", "2,5×", "3×" }));
        QAction *choice = nullptr;
        for (QAction *action : menu->actions())
            choice = action->text() == QStringLiteral("1,75×") ? action : choice;
        QVERIFY(choice);
        choice->trigger(); // the menu is made again for the new rate
        menu = nullptr;
        QCOMPARE(reader->listening()->player()->rate(), 1.75);
        QCOMPARE(speed->text(), QStringLiteral("1,75×"));
    }

    void aTitleIsSpokenAloneAndThePageNumberNotAtAll()
    {
        ReaderView *reader = openChapter();
        QVERIFY(reader);
        const QStringList expected { QStringLiteral("The Return"),
            QStringLiteral(
                "Thomas went on walking slowly along the old harbour wall until the lights of the town "
                "came on one by one behind him."),
            QStringLiteral("He had learned the whole of that evening by heart.") };

        ReaderNarration *narration = listen(reader);
        QVERIFY(narration);
        QCOMPARE(texts(narration->segments()), expected);
        QAbstractButton *close
            = reader->narrationBar()->findChild<QToolButton *>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!reader->listening()->player());

        // The bilingual pane shows the same sentences beside the page.
        QToolButton *bilingual
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Bilingue"));
        QVERIFY(bilingual);
        QTest::mouseClick(bilingual, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            reader->bilingualPage() && reader->bilingualPage()->rows().size() == 3, engineTimeout);
        QStringList rows;
        for (const BilingualPage::Row &row : reader->bilingualPage()->rows())
            rows << row.source;
        QCOMPARE(rows, expected);
    }

    // A screen reader hears "Page 2 sur 2" when the reader turns the page,
    // not when listening moves on to it: that would talk over the voice.
    void aPageTurnedByListeningIsNotAnnouncedOverTheVoice()
    {
        QVERIFY(startApp());
        ReaderView *reader = AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("two.pdf")),
            { QStringLiteral("The first page is short."), QStringLiteral("The second page is short too.") },
            QStringLiteral("Two pages"));
        QVERIFY(reader);
        PdfView *page = reader->pdfReader()->pdfView();
        QSignalSpy announced(PdfViewReading::of(page), &PdfViewReading::announced);

        QVERIFY(listen(reader));
        QTRY_COMPARE_WITH_TIMEOUT(reader->pdfReader()->controller()->currentPage(), 1, engineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(PdfViewReading::of(page)->page() == 1, engineTimeout);
        QCOMPARE(announced.count(), 0);

        // The reader turning back is told.
        page->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(page, Qt::Key_Left);
        QTRY_COMPARE(announced.count(), 1);
        QVERIFY2(announced.first().first().toString().startsWith(QStringLiteral("Page 1 sur 2")),
            qPrintable(announced.first().first().toString()));
    }

    // Listening to the novel feeds the speech engine whole words and whole
    // sentences: what espeak-ng is given to say, utterance by utterance.
    void aNovelSetWithHyphenationIsSpokenWhole()
    {
        ReaderView *reader = openNovel();
        QVERIFY(reader);
        QStringList fed;
        ReaderNarration *narration = listen(reader);
        QVERIFY(narration);
        NarrationPlayer *player = reader->listening()->player();
        QVERIFY(player);
        const auto record = [&fed](const NarrationState &state) {
            if (const NarrationState::Utterance *utterance = state.utterance();
                utterance && (fed.isEmpty() || fed.last() != utterance->text))
                fed << utterance->text;
        };
        record(player->state());
        connect(player, &NarrationPlayer::stateChanged, this, record);
        player->setRate(3.0);
        QCOMPARE(texts(narration->segments()), novelSentences);
        // The sentence the page's end cuts is spoken with the page it starts on.
        QCOMPARE(*narration->segments().last().locator, QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(fed.size() >= novelSentences.size(), engineTimeout);
        QCOMPARE(fed, novelSentences);
        QCOMPARE(narration->originalLanguage().left(2), QStringLiteral("fr"));
    }

    // The bilingual pane beside the same page translates the same whole
    // sentences (Apertium knows "aventure" and "ferment", not their halves),
    // and the page's passage selected reads whole too.
    void theBilingualPaneTranslatesTheNovelWhole()
    {
        ReaderView *reader = openNovel();
        QVERIFY(reader);
        QToolButton *bilingual
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Bilingue"));
        QVERIFY(bilingual);
        QTest::mouseClick(bilingual, Qt::LeftButton);
        BilingualPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = reader->bilingualPage()) && page->rows().size() == 3 && page->pendingRows().isEmpty(),
            engineTimeout);
        QStringList sources;
        QStringList translations;
        for (const BilingualPage::Row &row : page->rows()) {
            sources << row.source;
            translations << row.translation.value_or(QString());
        }
        QCOMPARE(sources, novelSentences);
        const QString spanish = translations.join(u' ');
        QVERIFY2(spanish.contains(QStringLiteral("aventura")) && spanish.contains(QStringLiteral("cierran"))
                && !spanish.contains(QStringLiteral("*aven")) && !spanish.contains(QStringLiteral("hierro")),
            qPrintable(spanish));

        PdfView *view = reader->pdfReader()->pdfView();
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(reader->pdfReader()->controller()->selection().has_value());
        const QString selected = *reader->pdfReader()->controller()->selection();
        QVERIFY2(selected.startsWith(QStringLiteral("Elle aimait les romans d'aventure et les longues")),
            qPrintable(selected));
    }

    // Listening with the bilingual pane open: the words said for the picture
    // page are shown there as they are, in French, never sent to the
    // translator as if they were the book's, while the sentences around them
    // are translated.
    void aPageWithoutTextIsShownUntranslatedWhileListening()
    {
        AppTestSupport::StartOptions options;
        options.settings
            = [](AppSettings *settings) { settings->setTranslationLanguage(QStringLiteral("es")); };
        QVERIFY(startApp(std::move(options)));
        ReaderView *reader = AppTestSupport::openNewPdf(
            *window, env->path(QStringLiteral("train.pdf")), picturedPages, QStringLiteral("Le Train"));
        QVERIFY(reader);
        QToolButton *bilingual
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Bilingue"));
        QVERIFY(bilingual);
        QTest::mouseClick(bilingual, Qt::LeftButton);
        ReaderNarration *narration = listen(reader);
        QVERIFY(narration);
        QCOMPARE(texts(narration->segments()),
            (QStringList { QStringLiteral("Le train partit avant l'aube."),
                QStringLiteral("Il faisait froid."), noText,
                QStringLiteral("Le lendemain, il pleuvait sur la ville.") }));

        // Paused early, the pane holds still the passage heard from the
        // sentence spoken on: its sentences translated, the words said for
        // the picture not.
        QTRY_VERIFY_WITH_TIMEOUT(narration->focus(), engineTimeout);
        auto *playPause = reader->narrationBar()->findChild<QToolButton *>(QStringLiteral("playPauseButton"));
        QVERIFY(playPause);
        playPause->click();
        QTRY_VERIFY_WITH_TIMEOUT(reader->listening()->player()->state().isPaused(), engineTimeout);
        BilingualPage *page = reader->bilingualPage();
        QVERIFY(page);
        const auto saidRow = [page]() -> std::optional<BilingualPage::Row> {
            for (const BilingualPage::Row &row : page->rows()) {
                if (row.source == noText)
                    return row;
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            saidRow() && page->pendingRows().isEmpty() && !page->isWorking() && !page->failure(),
            engineTimeout);
        const BilingualPage::Row said = *saidRow();
        QVERIFY2(!said.translation, qPrintable(said.translation.value_or(QString())));
        QVERIFY(!page->cache()->entry(noText, QStringLiteral("es"), page->engineID()));
        QCOMPARE(page->rows().constLast().source, QStringLiteral("Le lendemain, il pleuvait sur la ville."));
        for (const BilingualPage::Row &row : page->rows()) {
            if (row.id != said.id)
                QVERIFY2(row.translation, qPrintable(row.source));
        }
        QVERIFY(page->rows().constLast().translation->contains(QStringLiteral("ciudad")));

        // On screen: the words as said, upright, not a sentence waiting for its translation.
        QLabel *label = reader->translationPane()->rowLabel(said.id);
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->text(), noText);
        QVERIFY(!label->font().italic());
    }

    void aPassageOverALineBreakIsTranslatedAndKeptAsItReads()
    {
        ReaderView *reader = openChapter();
        QVERIFY(reader);
        PdfView *view = reader->pdfReader()->pdfView();
        const PageText text = view->document()->pageText(0);
        const QString first = QStringLiteral("He had learned");
        const int from = int(text.text.indexOf(first));
        const int to = int(text.text.indexOf(QStringLiteral("heart."))) + 6;
        QVERIFY2(from >= 0 && to > from, qPrintable(text.text));
        // Dragged from the passage's first letter to beyond its full stop.
        const QPoint start
            = view->mapFromPage(0, text.lineRects(from, from + 1).first()).center().toPoint() - QPoint(3, 0);
        const QRectF lastBox = view->mapFromPage(0, text.lineRects(to - 1, to).first());
        const QPoint end = QPoint(int(lastBox.right()) + 6, int(lastBox.center().y()));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view->viewport(), (start + end) / 2);
        QTest::mouseMove(view->viewport(), end);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QTRY_VERIFY(reader->pdfReader()->controller()->selection().has_value());
        QVERIFY2(reader->pdfReader()->controller()->selection()->contains(u'\n'),
            "the page's line break is in the selection");

        QToolButton *translate
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Traduire"));
        QVERIFY(translate && translate->isEnabled());
        QTest::mouseClick(translate, Qt::LeftButton);
        TranslationPanel *panel = nullptr;
        QTRY_VERIFY((panel = AppTestSupport::visibleDialog<TranslationPanel>()));
        QAbstractButton *add = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (add = AppTestSupport::control(panel, QStringLiteral("Ajouter au carnet"))) && add->isEnabled(),
            engineTimeout);
        const QString passage = QStringLiteral("He had learned the whole of that evening by heart.");
        QStringList shown;
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->isVisible())
                shown << label->text();
        }
        QVERIFY2(shown.contains(passage), qPrintable(shown.join(QStringLiteral(" | "))));

        QTest::mouseClick(add, Qt::LeftButton);
        const QList<VocabularyEntry> kept = app->services().vocabulary->entries();
        QCOMPARE(kept.size(), qsizetype(1));
        QCOMPARE(kept.first().term, passage);
        // Apertium answers with the full stop on a line of its own; the
        // notebook keeps one line, ending with its full stop.
        QVERIFY(kept.first().translation);
        const QString french = *kept.first().translation;
        QVERIFY2(!french.contains(u'\n') && !french.contains(QStringLiteral("  ")) && french.endsWith(u'.')
                && !french.endsWith(QStringLiteral(" .")),
            qPrintable(french));
        QVERIFY2(shown.contains(french), qPrintable(shown.join(QStringLiteral(" | "))));
    }
};

LIRABEL_TEST(JourneyReadAloudAndTranslatedTests);
#include "tst_JourneyReadAloudAndTranslated.moc"
