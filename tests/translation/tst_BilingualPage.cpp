/*
 * Drives a bilingual page, its pane controller and the engines behind them, and checks the rows,
 * cache entries and signals that result. Each test builds a fixture on its stack, loads a passage
 * and waits on the returned future; the page fills rows from the cache, and a shown controller
 * sends the rows still missing to its translator. Answers go through the page into the cache the
 * fixture shares with it. Cache entries a test counts on have to be stored before the load or
 * language change that reads them.
 */
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/LanguageDetection.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString engine = QStringLiteral("apple.translation");

// The defaults give a segment at locator "3" with no range. Pass a range where a row is to be
// matched by its place or a short text is to be kept.
NarrationSegment segment(const QString &text, std::optional<TextRange> range = std::nullopt,
    std::optional<QString> locator = QStringLiteral("3"))
{
    NarrationSegment s;
    s.text = text;
    s.sourceRange = range;
    s.locator = locator;
    return s;
}

// Ranges start 100 apart, so equal texts still get different places. "One sentence." and "Two
// sentences." become 0 to 13 and 100 to 114.
QList<NarrationSegment> segments(const QStringList &texts)
{
    QList<NarrationSegment> list;
    for (qsizetype i = 0; i < texts.size(); ++i)
        list << segment(texts[i], TextRange { i * 100, i * 100 + texts[i].size() });
    return list;
}

// The macro runs the event loop while it polls, so a load whose last step is delivered to the GUI
// thread can finish. Blocking that thread on the future would hold such a step back.
void wait(const QFuture<void> &future)
{
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
}

// A row without a translation reads "-", so one list comparison checks what is filled, what is
// missing and the order of the rows.
QStringList translations(const BilingualPage &page)
{
    QStringList list;
    for (const BilingualPage::Row &row : page.rows())
        list << row.translation.value_or(QStringLiteral("-"));
    return list;
}

// A page over a cache in a throw-away folder.
struct PageFixture {
    // Member order matters here: the cache takes its file from the environment and the page takes
    // the cache, so each is built after what it needs and destroyed before it.
    TestEnvironment environment;
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(environment.path("translations.json"));
    BilingualPage page { cache, QStringLiteral("es"), engine };

    // Writes to the cache directly, past the page. Rows already in place stay as they are, which
    // lets a test tell a refill from rows left alone.
    void cached(
        const QString &source, const QString &translation, const QString &target = QStringLiteral("es"))
    {
        cache->store(translation, source, target, engine);
    }
    // Reduces a cache entry to its text, with std::nullopt for a miss, and looks it up under the
    // same engine name the page was given.
    std::optional<QString> entry(const QString &source, const QString &target)
    {
        const auto found = cache->entry(source, target, engine);
        return found ? std::optional<QString>(found->text) : std::nullopt;
    }
};
} // namespace

class BilingualPageTests : public QObject
{
    Q_OBJECT
private slots:
    void rowsKeepSentencesAndShortTextsWithARange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasRange");
        QTest::addColumn<QString>("expected"); // the row's source, or empty for no row
        // A range is what saves a text this short: the same three letters are kept with one and
        // dropped without, while four letters need none.
        QTest::newRow("three letters with a range") << "  abc  " << true << "abc";
        QTest::newRow("three letters without") << "  abc  " << false << "";
        QTest::newRow("two words always") << "  hello world  " << false << "hello world";
        QTest::newRow("blank never") << " \n " << true << "";
        // An "e", a combining accent, "t" and "e" make four code units but three user-perceived
        // characters. The text is dropped like "abc"; counting with QString::size() would give 4
        // and keep it like "abcd".
        QTest::newRow("three graphemes in four code units") << QString::fromUtf8("e\u0301te") << false << "";
        QTest::newRow("four letters") << "abcd" << false << "abcd";
    }
    void rowsKeepSentencesAndShortTextsWithARange()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasRange);
        QFETCH(QString, expected);
        PageFixture f;
        // The first segment is long enough to be kept whatever the second one is, so a kept text
        // is the second row with id 1 and a dropped one leaves a single row.
        wait(f.page.load({ segment("First sentence here."),
            segment(text, hasRange ? std::optional<TextRange>(TextRange { 5, 9 }) : std::nullopt) }));
        QCOMPARE(f.page.rows().size(), expected.isEmpty() ? 1 : 2);
        QCOMPARE(f.page.rows().first().id, 0);
        if (!expected.isEmpty()) {
            QCOMPARE(f.page.rows().last().source, expected);
            QCOMPARE(f.page.rows().last().id, 1);
        }
    }

    void emptyLoadsChangeOnlyAPageWithRows()
    {
        PageFixture f;
        // Neither text makes a row, so the page goes from empty to empty and its revision stays at
        // 0.
        wait(f.page.load({ segment(" "), segment("ab") }));
        QCOMPARE(f.page.revision(), 0);
        wait(f.page.load(segments({ "One sentence.", "Two sentences." })));
        QCOMPARE(f.page.revision(), 1);
        // This time there are rows to clear, so an empty passage counts as a change and the
        // revision goes from 1 to 2.
        wait(f.page.load({}));
        QVERIFY(f.page.rows().isEmpty());
        QCOMPARE(f.page.revision(), 2);
    }

    void samePassageAgainKeepsItsTranslations()
    {
        PageFixture f;
        const QList<NarrationSegment> passage = segments({ "One sentence.", "Two sentences." });
        wait(f.page.load(passage));
        f.page.apply("Una frase.", "One sentence.", "es");
        // Stored after the first load on purpose. If loading the same passage again rebuilt the
        // rows, the second one would pick up "Dos frases."; it has to stay "-", and the applied
        // "Una frase." has to survive.
        f.cached("Two sentences.", "Dos frases.");
        QSignalSpy rows(&f.page, &BilingualPage::rowsChanged);
        wait(f.page.load(passage));
        QCOMPARE(rows.size(), 0);
        QCOMPARE(f.page.revision(), 1);
        QCOMPARE(translations(f.page), (QStringList { "Una frase.", "-" }));
    }

    // A passage on its way is loading from the request until rows are in
    // place, none included; a request made meanwhile waits on.
    void loadingLastsFromTheRequestToTheRows()
    {
        PageFixture f;
        QSignalSpy changes(&f.page, &BilingualPage::isLoadingChanged);
        QVERIFY(!f.page.isLoading());
        f.page.expectPassage();
        QVERIFY(f.page.isLoading());
        f.page.dropExpectedPassage();
        QVERIFY(!f.page.isLoading());
        // One change when the passage is expected and one when it is dropped.
        QCOMPARE(changes.size(), 2);

        f.page.expectPassage();
        wait(f.page.load({}));
        QVERIFY(!f.page.isLoading());

        f.page.expectPassage();
        const QFuture<void> first = f.page.load(segments({ "First passage sentence." }));
        QVERIFY(f.page.isLoading());
        f.page.expectPassage(); // the page turned again
        // Rows of the first load do get in place, yet they do not end the loading, because the
        // second request was made after that load began. Only the load that follows the request
        // ends it.
        wait(first);
        QCOMPARE(f.page.rows().size(), 1);
        QVERIFY(f.page.isLoading());
        wait(f.page.load(segments({ "Second passage sentence." })));
        QVERIFY(!f.page.isLoading());
    }

    void latestLoadWins()
    {
        PageFixture f;
        // Both loads start before the event loop runs again. The first one's future still
        // finishes, but its rows are not put in place, which is why the revision ends at 1 and not
        // 2.
        const QFuture<void> first = f.page.load(segments({ "Old passage sentence." }));
        const QFuture<void> second = f.page.load(segments({ "New passage sentence." }));
        wait(first);
        wait(second);
        QCOMPARE(f.page.rows().size(), 1);
        QCOMPARE(f.page.rows().first().source, QStringLiteral("New passage sentence."));
        QCOMPARE(f.page.revision(), 1);
    }

    void languageChangeRefillsEveryRow()
    {
        PageFixture f;
        QSignalSpy revisions(&f.page, &BilingualPage::revisionChanged);
        // The page is already in Spanish, so choosing it again must not raise the revision.
        wait(f.page.setTargetLanguage("es"));
        QCOMPARE(revisions.size(), 0);
        wait(f.page.setTargetLanguage("de")); // grows even with no rows
        QCOMPARE(revisions.size(), 1);
        f.cached("One sentence.", "Ein Satz.", "de");
        wait(f.page.load(segments({ "One sentence.", "Two sentences." })));
        f.page.apply("Zwei Sätze.", "Two sentences.", "de");
        f.page.endWork(QStringLiteral("Échec"));
        // Cached only now, while the rows are German, so the Spanish text can reach the first row
        // only through the refill that the language change makes.
        f.cached("One sentence.", "Una frase.", "es");
        wait(f.page.setTargetLanguage("es"));
        // "Zwei Sätze." was an answer for German and must not remain under Spanish, where the
        // second sentence has no cache entry. The change also clears the failure set by endWork.
        QCOMPARE(translations(f.page), (QStringList { "Una frase.", "-" }));
        QCOMPARE(f.page.failure(), std::nullopt);
        // One for the change to German, one for the load and one for the change back; the first
        // call, to the current language, added none.
        QCOMPARE(revisions.size(), 3);
    }

    void languageChangeDuringALoadKeepsTheNewPassage()
    {
        PageFixture f;
        wait(f.page.load(segments({ "Old passage sentence." })));
        f.cached("New passage sentence.", "Neuer Satz.", "de");
        // The load starts under Spanish and the language changes before it is waited for. The old
        // rows must not return with the refill, and the new row must hold the German entry, not a
        // Spanish lookup that finds nothing.
        const QFuture<void> load = f.page.load(segments({ "New passage sentence." }));
        const QFuture<void> language = f.page.setTargetLanguage("de");
        wait(load);
        wait(language);
        QCOMPARE(f.page.rows().first().source, QStringLiteral("New passage sentence."));
        QCOMPARE(translations(f.page), QStringList { "Neuer Satz." });
    }

    void applySetsTwinsOnceCachedAndIgnoresBlanks()
    {
        PageFixture f;
        wait(f.page.load(segments({ "Same sentence.", "Other sentence.", "Same sentence." })));
        // An answer of blanks is neither shown nor cached; otherwise the sentence would count as
        // translated.
        f.page.apply(" \n ", "Same sentence.", "es");
        QCOMPARE(f.entry("Same sentence.", "es"), std::nullopt);
        // The answer is trimmed before it is used, and it is matched by source text, so one call
        // fills both the first and third rows.
        f.page.apply("  Misma frase.\n", "Same sentence.", "es");
        QCOMPARE(translations(f.page), (QStringList { "Misma frase.", "-", "Misma frase." }));
        // Twins share one cache entry but count as two rows: the cache holds 1 while the page
        // reports 2 translated.
        QCOMPARE(f.cache->count(), 1);
        QCOMPARE(f.page.translatedCount(), 2);
    }

    void answerForTheFormerLanguageIsCachedUnderItAndNotShown()
    {
        PageFixture f;
        wait(f.page.load(segments({ "One sentence." })));
        const QFuture<void> change = f.page.setTargetLanguage("de");
        f.page.apply("Una frase.", "One sentence.", "es"); // arrives while the rows are refilled
        wait(change);
        QCOMPARE(translations(f.page), QStringList { "-" });
        // The late answer is still a good Spanish translation, so it is kept for a return to that
        // language and must not be filed under German.
        QCOMPARE(f.entry("One sentence.", "es"), QStringLiteral("Una frase."));
        QCOMPARE(f.entry("One sentence.", "de"), std::nullopt);
    }

    void spokenRowMatchesTextLocatorAndRange()
    {
        PageFixture f;
        wait(f.page.load({ segment("First sentence.", TextRange { 0, 15 }),
            segment("Second one here.", TextRange { 16, 32 }) }));
        QCOMPARE(f.page.rowID(std::nullopt), std::nullopt);
        QCOMPARE(
            f.page.rowID(NarrationFocus { segment("Second one here.", TextRange { 16, 32 }), std::nullopt }),
            1);
        // Text alone is not enough, since the same sentence can occur twice in a passage: without
        // the range there is no match.
        QCOMPARE(f.page.rowID(NarrationFocus { segment("Second one here."), std::nullopt }), std::nullopt);
        // Same text and range, but the rows were loaded at locator "3", so a focus at "4" belongs
        // to another place.
        QCOMPARE(f.page.rowID(
                     NarrationFocus { segment("Second one here.", TextRange { 16, 32 }, "4"), std::nullopt }),
            std::nullopt);
    }

    void progressCountsTranslatedRows()
    {
        PageFixture f;
        // An empty page reports 0, so no division by a row count of zero shows through.
        QCOMPARE(f.page.progress(), 0.0);
        for (const QString s : { "Aaaa one.", "Bbbb two.", "Cccc three." })
            f.cached(s, s.toUpper());
        wait(f.page.load(segments({ "Aaaa one.", "Bbbb two.", "Cccc three.", "Dddd four." })));
        // Three of the four rows come from the cache: 3 / 4 = 0.75, exact in binary, and the
        // fourth is the one left pending.
        QCOMPARE(f.page.progress(), 0.75);
        QCOMPARE(f.page.pendingRows().size(), 1);
        QCOMPARE(f.page.pendingRows().first().source, QStringLiteral("Dddd four."));
    }

    // The reader's own words (a page without text said) stand as they are:
    // not filled from the cache, not handed to an engine, not overwritten by
    // an answer for the same words, and not work left undone.
    void aNoticeIsShownAsItIsAndNeverTranslated()
    {
        PageFixture f;
        const QString said = QStringLiteral("Cette page ne contient aucun texte (image ou page numérisée).");
        // The notice's own words are cached under the right language and engine, so its row stays
        // "-" because it is a notice, not because the lookup missed.
        f.cached(said, QStringLiteral("Esta página no contiene ningún texto."));
        f.cached(QStringLiteral("Aaaa one."), QStringLiteral("Aaaa uno."));
        NarrationSegment notice = segment(said);
        notice.isNotice = true;
        wait(f.page.load({ segment("Aaaa one.", TextRange { 0, 9 }), notice,
            segment("Bbbb two.", TextRange { 20, 29 }) }));
        QCOMPARE(translations(f.page), (QStringList { "Aaaa uno.", "-", "-" }));
        QVERIFY(f.page.rows().at(1).isNotice);
        QCOMPARE(f.page.pendingRows().size(), 1);
        QCOMPARE(f.page.pendingRows().first().source, QStringLiteral("Bbbb two."));
        f.page.apply(QStringLiteral("Esta página no contiene ningún texto."), said, QStringLiteral("es"));
        f.page.apply(QStringLiteral("Bbbb dos."), QStringLiteral("Bbbb two."), QStringLiteral("es"));
        QCOMPARE(translations(f.page), (QStringList { "Aaaa uno.", "-", "Bbbb dos." }));
        QVERIFY(f.page.pendingRows().isEmpty());
        // Progress reaches 1.0 although the middle row still has no translation, so a notice
        // cannot keep a page unfinished for ever.
        QCOMPARE(f.page.progress(), 1.0);
    }
};
// The registration is a static initialiser, so the class is known before main runs. Its file stem
// comes from __FILE__: naming tst_BilingualPage on the command line selects this class and the
// others registered below.
LIRABEL_TEST(BilingualPageTests);

namespace {
// A page with its pane controller over a fake engine.
struct PaneFixture : PageFixture {
    // Declared before the controller, whose initialiser uses it. The page belongs to the base, so
    // it is built before the controller and outlives it.
    std::shared_ptr<FakeOnDeviceTranslator> translator = std::make_shared<FakeOnDeviceTranslator>();
    TranslationPaneController controller { &page, translator };

    // The pane starts out shown, so a load with missing rows starts a run by itself; tests that
    // want none call hidden() first.
    PaneFixture() { controller.shown(); }
};

// Records what the pane asks of its second engine.
class RecordingEngine : public PassageEngine
{
public:
    // The list is borrowed and has to outlive the engine, which may still be cancelled while its
    // controller is destroyed.
    explicit RecordingEngine(QStringList *events)
        : m_events(events)
    {
    }
    void start(BilingualPage *) override { *m_events << "start"; }
    void cancel() override { *m_events << "cancel"; }

private:
    QStringList *m_events;
};
} // namespace

class PageTranslationDriverTests : public QObject
{
    Q_OBJECT
private slots:
    void nothingPendingEndsTheRunAtOnce()
    {
        PaneFixture f;
        f.cached("One sentence.", "Una frase.");
        wait(f.page.load(segments({ "One sentence." })));
        QCOMPARE(translations(f.page), QStringList { "Una frase." });
        QVERIFY(!f.controller.driver().configuration()); // fully cached: no run
        QSignalSpy working(&f.page, &BilingualPage::isWorkingChanged);
        f.controller.startOnDevice(true); // "Retraduire cette page"
        QTRY_VERIFY(!f.page.isWorking());
        // An explicit request does start a run, but with nothing pending it only switches the
        // working state on and off again, hence two signals and no batch.
        QCOMPARE(working.size(), 2);
        QVERIFY(f.translator->batchCalls().isEmpty());
    }

    void pendingRowsGoAsOneBatchTwinsIncluded()
    {
        PaneFixture f;
        // Answers in reverse order show that each one finds its row by its source and not by its
        // turn.
        f.translator->setReversedOrder(true);
        wait(f.page.load(segments({ "Same sentence.", "Other sentence.", "Same sentence." })));
        QTRY_VERIFY(!f.page.isWorking());
        QCOMPARE(f.translator->batchCalls(),
            (QList<QStringList> { { "Same sentence.", "Other sentence.", "Same sentence." } }));
        QCOMPARE(translations(f.page),
            (QStringList { "es:Same sentence.", "es:Other sentence.", "es:Same sentence." }));
        QCOMPARE(f.page.failure(), std::nullopt);
        QTRY_VERIFY(QFile::exists(f.cache->file())); // saved at the end of the run
        // The run names no source language.
        QCOMPARE(f.controller.driver().configuration()->source, std::nullopt);
    }

    void reloadDuringTheBatchDropsItsAnswers()
    {
        PaneFixture f;
        f.translator->hold();
        wait(f.page.load(segments({ "Old passage sentence." })));
        QTRY_COMPARE(f.translator->batchCalls().size(), 1);
        wait(f.page.load(segments({ "New passage sentence." })));
        // The first batch is still held when the second is sent, so a new passage does not wait
        // for the old one to finish.
        QTRY_COMPARE(f.translator->batchCalls().size(), 2); // the new passage runs anew
        f.translator->release();
        QTRY_VERIFY(!f.page.isWorking());
        QCOMPARE(translations(f.page), QStringList { "es:New passage sentence." });
        // The old answer comes after the release and is dropped altogether: neither shown nor
        // cached.
        QCOMPARE(f.entry("Old passage sentence.", "es"), std::nullopt);
    }

    void failureAfterTwoAnswersKeepsThemAndRefuses()
    {
        PaneFixture f;
        f.translator->setFailure("Third sentence.", QStringLiteral("Le moteur s'est arrêté."));
        QSignalSpy refused(&f.controller, &TranslationPaneController::engineRefusedChanged);
        wait(f.page.load(segments({ "First sentence.", "Second sentence.", "Third sentence." })));
        QTRY_COMPARE(f.page.failure(), QStringLiteral("Le moteur s'est arrêté."));
        QVERIFY(!f.page.isWorking());
        QCOMPARE(translations(f.page), (QStringList { "es:First sentence.", "es:Second sentence.", "-" }));
        QCOMPARE(refused.size(), 1);
        QVERIFY(f.controller.engineRefused());
        QVERIFY(!QFile::exists(f.cache->file())); // not saved by the failed run

        // A new passage is left to the cache until the user asks again.
        wait(f.page.load(segments({ "Fourth sentence." })));
        // The count is still 1, from the failed run: a refusing engine is not asked again by a
        // mere page turn.
        QCOMPARE(f.translator->batchCalls().size(), 1);
        QCOMPARE(translations(f.page), QStringList { "-" });
        f.controller.startOnDevice(true); // "Réessayer la traduction"
        // Checked before the event loop runs, so the refusal has to be lifted by the request
        // itself and not by a later success.
        QVERIFY(!f.controller.engineRefused());
        QTRY_COMPARE(translations(f.page), QStringList { "es:Fourth sentence." });
    }

    // An engine that ends without error yet gives a row nothing (or only
    // blanks) has failed that row: said on the page, and refused.
    void rowsLeftWithoutAnswerFailTheRun_data()
    {
        QTest::addColumn<bool>("blank");
        QTest::newRow("no answer") << false;
        QTest::newRow("blank answer") << true;
    }
    void rowsLeftWithoutAnswerFailTheRun()
    {
        QFETCH(bool, blank);
        PaneFixture f;
        if (blank)
            f.translator->setAnswer("Second sentence.", QStringLiteral("  "));
        else
            f.translator->setSilent("Second sentence.");
        wait(f.page.load(segments({ "First sentence.", "Second sentence." })));
        // Waits for both conditions, since a page that has not begun its run is not working
        // either; the failure shows that the run took place.
        QTRY_VERIFY(!f.page.isWorking() && f.page.failure());
        QCOMPARE(translations(f.page), (QStringList { "es:First sentence.", "-" }));
        QVERIFY(f.controller.engineRefused());
    }

    void stopEndsTheRunAndKeepsWhatCame()
    {
        PaneFixture f;
        f.translator->hold();
        wait(f.page.load(segments({ "First sentence." })));
        QTRY_COMPARE(f.translator->batchCalls().size(), 1);
        QVERIFY(f.page.isWorking());
        f.controller.stop();
        QVERIFY(!f.page.isWorking());
        QVERIFY(!f.controller.driver().configuration());
        f.translator->release();
        // Lets the released worker end and its posted answers arrive before the row is checked.
        // Without this, an answer that came too late but was still accepted could go unnoticed.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCoreApplication::processEvents();
        QCOMPARE(translations(f.page), QStringList { "-" });
    }

    void languagePickClearsTheRefusalAndAsksTheReader()
    {
        PaneFixture f;
        f.translator->setFailure("First sentence.", "Non.");
        wait(f.page.load(segments({ "First sentence." })));
        QTRY_VERIFY(f.controller.engineRefused());
        QSignalSpy picked(&f.controller, &TranslationPaneController::languageSelected);
        f.controller.selectLanguage("de");
        QVERIFY(!f.controller.engineRefused());
        // The controller only announces the choice and lifts the refusal; changing the page's
        // language is left to whoever receives the signal.
        QCOMPARE(picked.first().first().toString(), QStringLiteral("de"));
        QCOMPARE(f.page.targetLanguage(), QStringLiteral("es")); // the reader switches the page
    }

    void hiddenPaneTranslatesNothingUntilShown()
    {
        PaneFixture f;
        f.controller.hidden();
        wait(f.page.load(segments({ "First sentence." })));
        QVERIFY(!f.controller.driver().configuration());
        QVERIFY(!f.page.isWorking());
        // Showing the pane is enough to start on rows loaded while it was hidden; no second load
        // is needed.
        f.controller.shown();
        QTRY_COMPARE(translations(f.page), QStringList { "es:First sentence." });
    }

    void secondEngineIsCancelledByANewPassageAndByStop()
    {
        QStringList events; // outlives the controller, which cancels once more when it goes
        PaneFixture f;
        QVERIFY(!f.controller.hasPassageEngine());
        f.controller.hidden(); // the device leaves the rows to the second engine
        wait(f.page.load(segments({ "First sentence." })));
        f.controller.setPassageEngine(std::make_unique<RecordingEngine>(&events));
        f.controller.startPassageEngine();
        wait(f.page.load(segments({ "Second sentence." })));
        f.controller.stop();
        // The first load came before the engine was set and leaves no trace. The second load gives
        // the first "cancel" and stop() the other; the one made on destruction comes after this
        // comparison.
        QCOMPARE(events, (QStringList { "start", "cancel", "cancel" }));
    }

    void secondEngineWithNothingPendingOnlySaysSo()
    {
        QStringList events;
        PaneFixture f;
        wait(f.page.load(segments({ "First sentence." })));
        // The device translator has to fill the row first, so that the second engine finds nothing
        // pending.
        QTRY_VERIFY(f.page.pendingRows().isEmpty() && !f.page.isWorking());
        f.controller.setPassageEngine(std::make_unique<RecordingEngine>(&events));
        QSignalSpy said(&f.controller, &TranslationPaneController::nothingToTranslate);
        f.controller.startPassageEngine();
        QCOMPARE(said.count(), 1);
        // Looks only for "start", because a "cancel" may be recorded without harm to the rule
        // tested here.
        QVERIFY(!events.contains(QStringLiteral("start")));
        QVERIFY(!f.page.isWorking());
    }
};
LIRABEL_TEST(PageTranslationDriverTests);

// The real engine: a short page translated from English into Spanish with Apertium.
class PageTranslationApertiumTests : public QObject
{
    Q_OBJECT
private slots:
    void englishPageIsTranslatedIntoSpanish()
    {
        // Uses the plain page fixture, since the controller needs the application's translator in
        // place of the fake. Being declared after the fixture, the controller goes before the page
        // it points to.
        PageFixture f;
        TranslationPaneController controller(&f.page, makeApplicationTranslator());
        controller.shown();
        wait(f.page.load(segments({ "The cat is sleeping on the table.", "I like green apples." })));
        QTRY_VERIFY_WITH_TIMEOUT(!f.page.isWorking(), 20000);
        QCOMPARE(f.page.failure(), std::nullopt);
        const QStringList result = translations(f.page);
        // Looks for one telling word in each sentence and not the whole wording, which can vary
        // with the installed language data.
        QVERIFY2(
            result[0].contains("gato") && result[1].contains("manzanas"), qPrintable(result.join(" | ")));
    }
};
LIRABEL_TEST(PageTranslationApertiumTests);

#include "tst_BilingualPage.moc"
