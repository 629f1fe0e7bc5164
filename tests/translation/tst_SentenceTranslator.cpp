/*
 * Drives the sentence translator from a text selection to its visible phase, first alone, then
 * with a runner over a fake engine, then with the application's own engine. translate() starts a
 * cache lookup that reports back through lookupFinished; a hit shows the stored text, and
 * otherwise the passage is either refused or made pending with a higher request token. The runner
 * takes pending requests to the engine, whose answer moves the phase to done or failed. Signals
 * arrive through the event loop, so the tests create their spies before the call and wait before
 * they compare.
 */
#include "LirabelPlatform/translation/ApertiumTranslator.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"
#include "LirabelUI/translation/LanguageDetection.h"
#include "LirabelUI/translation/SentenceTranslationRunner.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
using Phase = SentenceTranslationPhase;
const QString english
    = QStringLiteral("The old house at the end of the lane had stood empty for many years.");
// Has to be long enough for language detection to recognise as French, because the fr-FR row of
// decisions() expects a refusal on that ground.
const QString french
    = QStringLiteral("La vieille maison au bout du chemin était restée vide pendant des années.");

// A translator over a fake engine and a cache in a throw-away folder.
struct Fixture {
    // Declared first because the cache path comes from it, and destroyed last, after the
    // translator and the cache that use the folder.
    TestEnvironment environment;
    std::shared_ptr<FakeOnDeviceTranslator> engine = std::make_shared<FakeOnDeviceTranslator>();
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(environment.path("translations.json"));
    SentenceTranslator translator { cache, QStringLiteral("es"), engine };

    // Waits until the status of the current pair is known.
    void refreshStatus()
    {
        // The spy exists before the call, so even a signal sent at once is counted.
        QSignalSpy refreshed(&translator, &SentenceTranslator::modelStatusRefreshed);
        translator.refreshModelStatus();
        QVERIFY(refreshed.wait(5000));
    }

    // translate() and the return of its lookup.
    void translate(const QString &text)
    {
        QSignalSpy finished(&translator, &SentenceTranslator::lookupFinished);
        translator.translate(text);
        // On return the cache lookup is settled, but an engine answer may still be on its way;
        // tests with a runner therefore poll with QTRY_COMPARE.
        QVERIFY(finished.wait(5000));
    }

    std::optional<QString> cached(const QString &text, const QString &target)
    {
        // Entries are keyed by source text, target and engine ID together, so the same text under
        // another target is a miss and gives nullopt.
        const auto entry = cache->entry(text, target, SentenceTranslator::engineID());
        return entry ? std::optional<QString>(entry->text) : std::nullopt;
    }
};
} // namespace

// No runner is attached here, so an accepted request stays in the translating phase and its token
// and pending text can be checked at rest.
class SentenceTranslatorTests : public QObject
{
    Q_OBJECT
private slots:
    void blankSelectionIsIdleAndKeepsThePendingRequest()
    {
        Fixture f;
        f.translate(english);
        QCOMPARE(f.translator.pending(), english);
        QCOMPARE(f.translator.requestToken(), 1);
        // Called directly and not waited for: a blank text must give the idle phase before
        // translate() returns.
        f.translator.translate(QStringLiteral(" \n\t "));
        QCOMPARE(f.translator.phase(), Phase::idle());
        QCOMPARE(f.translator.pending(), english);
        QCOMPARE(f.translator.requestToken(), 1);
    }

    void decisions_data()
    {
        QTest::addColumn<LanguageAvailabilityStatus>("status");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("message");
        QTest::newRow("installed") << LanguageAvailabilityStatus::installed << "es" << english << true << "";
        QTest::newRow("status unknown lets it through")
            << LanguageAvailabilityStatus::unknown << "es" << english << true << "";
        QTest::newRow("no engine says what to install")
            << LanguageAvailabilityStatus::unsupported << "es" << english << false
            << UnavailableTranslator::message();
        // The region is ignored in the comparison: text recognised as French counts as already
        // translated for fr-FR.
        QTest::newRow("already French for fr-FR")
            << LanguageAvailabilityStatus::installed << "fr-FR" << french << false
            << "Ce passage est déjà dans la langue de traduction.";
        // "Oui." is French and so is the target, yet it is sent: only a confident detection may
        // refuse a passage.
        QTest::newRow("too short to recognise is sent") << LanguageAvailabilityStatus::installed << "fr"
                                                        << "Oui." << true << "";
    }
    void decisions()
    {
        QFETCH(LanguageAvailabilityStatus, status);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(bool, requested);
        QFETCH(QString, message);
        Fixture f;
        // Set before refreshStatus(), which is when the translator asks the engine; a later change
        // would leave the row testing the old status.
        f.engine->setDefaultStatus(status);
        f.translator.setTargetLanguageCode(target);
        f.refreshStatus();
        // The added blanks must be trimmed: "  Oui.\n" has to end up pending as "Oui.".
        f.translate(QStringLiteral("  ") + text + QStringLiteral("\n"));
        if (requested) {
            QCOMPARE(f.translator.phase(), Phase::translating(text));
            QCOMPARE(f.translator.pending(), text);
            QCOMPARE(f.translator.requestToken(), 1);
        } else {
            // A refusal leaves nothing pending and the token at 0, so no request is ever raised.
            QCOMPARE(f.translator.phase(), Phase::failed(text, message));
            QCOMPARE(f.translator.pending(), std::nullopt);
            QCOMPARE(f.translator.requestToken(), 0);
        }
    }

    void cachedPassageIsServedWhateverTheStatus()
    {
        Fixture f;
        // The translation comes first and the source text second.
        f.cache->store(
            QStringLiteral("La casa vieja."), english, QStringLiteral("es"), SentenceTranslator::engineID());
        f.engine->setDefaultStatus(LanguageAvailabilityStatus::unsupported);
        f.refreshStatus();
        f.translate(english);
        // The status is unsupported, which alone would give a failure, so the cache has to be
        // consulted before it. The last argument marks the text as coming from the cache.
        QCOMPARE(f.translator.phase(), Phase::done(english, QStringLiteral("La casa vieja."), true));
        QCOMPARE(f.translator.requestToken(), 0);
    }

    void sameTextTwiceIsRequestedTwice()
    {
        Fixture f;
        f.translate(english);
        f.translate(english);
        // The pending text is the same after both calls, so only the token, going from 1 to 2,
        // tells the second request from the first.
        QCOMPARE(f.translator.requestToken(), 2);
    }

    void statusOfTheLatestPairWins()
    {
        Fixture f;
        // The two pairs get different statuses so that the final value shows which answer was
        // applied.
        f.engine->setStatus("en", "de", LanguageAvailabilityStatus::unsupported);
        f.engine->setStatus("en", "it", LanguageAvailabilityStatus::installed);
        QSignalSpy refreshed(&f.translator, &SentenceTranslator::modelStatusRefreshed);
        // The event loop does not run between these two calls, so a queued answer for "de" is
        // delivered when "it" is already the target.
        f.translator.setTargetLanguageCode("de");
        f.translator.setTargetLanguageCode("it");
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(f.translator.modelStatus(), TranslationModelStatus::installed);
        QCOMPARE(refreshed.size(), 1); // the answer for "de" was dropped, not applied late
    }

    void lookupOvertakenByALanguageChangeShowsNothing()
    {
        Fixture f;
        // With this entry in place, a stale lookup that was applied would show up as done instead
        // of idle.
        f.cache->store(
            QStringLiteral("La casa vieja."), english, QStringLiteral("es"), SentenceTranslator::engineID());
        QSignalSpy refreshed(&f.translator, &SentenceTranslator::modelStatusRefreshed);
        f.translator.translate(english); // its lookup comes back after the change below
        f.translator.setTargetLanguageCode("de");
        QVERIFY(refreshed.wait(5000));
        // Lets the lookup finish on its worker, then delivers its queued result. Without both
        // steps the idle check could pass merely because the lookup was not back yet.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCoreApplication::processEvents();
        QCOMPARE(f.translator.phase(), Phase::idle());
    }
};
LIRABEL_TEST(SentenceTranslatorTests);

// The translator with its runner over a fake engine: the request road and its races.
class SentenceTranslationRunnerTests : public QObject
{
    Q_OBJECT
private slots:
    void resultIsShownCachedAndServedAgain()
    {
        Fixture f;
        SentenceTranslationRunner runner(&f.translator);
        f.translate(english);
        // The fake engine answers with the target code, a colon and the text, which also shows the
        // language it was asked for.
        QTRY_COMPARE(f.translator.phase(), Phase::done(english, "es:" + english, false));
        QCOMPARE(f.translator.pending(), std::nullopt);
        QCOMPARE(runner.configuration()->source, std::nullopt);
        QCOMPARE(runner.configuration()->target, QStringLiteral("es"));
        // The cache may be written after the phase changes; the second translate() below needs the
        // entry to be there.
        QTRY_COMPARE(f.cached(english, "es"), "es:" + english);
        f.translate(english);
        QCOMPARE(f.translator.phase(), Phase::done(english, "es:" + english, true));
        // Still one engine call after two requests, so the second was served by the cache alone.
        QCOMPARE(f.engine->singleCalls().size(), 1);
    }

    void onlyTheLatestRequestSetsThePhase()
    {
        Fixture f;
        SentenceTranslationRunner runner(&f.translator);
        // Answers are held until release(), which keeps both requests open at the same time.
        f.engine->hold();
        f.translate(QStringLiteral("First passage to translate."));
        // Waits until the first passage has reached the engine; otherwise the second could replace
        // it earlier and there would be no race.
        QTRY_COMPARE(f.engine->singleCalls().size(), 1);
        f.translate(QStringLiteral("Second passage to translate."));
        QTRY_COMPARE(f.engine->singleCalls().size(), 2);
        f.engine->release();
        QTRY_COMPARE(f.translator.phase(),
            Phase::done("Second passage to translate.", "es:Second passage to translate.", false));
    }

    void languageChangeDropsTheLateAnswer()
    {
        Fixture f;
        SentenceTranslationRunner runner(&f.translator);
        f.engine->hold();
        f.translate(english);
        QTRY_COMPARE(f.engine->singleCalls().size(), 1);
        f.translator.setTargetLanguageCode("de");
        // The change clears the phase and the pending text at once, while the engine is still
        // holding its answer.
        QCOMPARE(f.translator.phase(), Phase::idle());
        QCOMPARE(f.translator.pending(), std::nullopt);
        f.engine->release();
        // The answer is kept under the language it was made for, never under the new one.
        QTRY_COMPARE(f.cached(english, "es"), "es:" + english);
        QCOMPARE(f.cached(english, "de"), std::nullopt);
        // Checked after the "es" entry has appeared, so the late answer has been handled by then
        // and still left the phase alone.
        QCOMPARE(f.translator.phase(), Phase::idle());
    }

    void failureOfTheCurrentRequestIsShown()
    {
        Fixture f;
        SentenceTranslationRunner runner(&f.translator);
        f.engine->setFailure(english, QStringLiteral("Le moteur a refusé."));
        f.translate(english);
        QTRY_COMPARE(f.translator.phase(), Phase::failed(english, "Le moteur a refusé."));
        QCOMPARE(f.translator.pending(), std::nullopt);
        // A failure stores nothing, so a later attempt is not answered from the cache.
        QCOMPARE(f.cached(english, "es"), std::nullopt);
    }

    void failureOfAReplacedRequestChangesNothing()
    {
        Fixture f;
        // Without a runner, requests stay open until the test itself calls fail() or finish().
        f.translate(english);
        f.translate(QStringLiteral("Another passage entirely."));
        // The text names the request: this one no longer matches the pending passage and is
        // ignored.
        f.translator.fail(english, QStringLiteral("trop tard"));
        QCOMPARE(f.translator.phase(), Phase::translating("Another passage entirely."));
        // A cached passage shown meanwhile is replaced when the pending answer lands.
        f.cache->store("Otra.", "Cached passage here.", "es", SentenceTranslator::engineID());
        f.translate(QStringLiteral("Cached passage here."));
        QCOMPARE(f.translator.phase(), Phase::done("Cached passage here.", "Otra.", true));
        // The cache hit left the other passage pending, which is why this answer is still
        // accepted.
        f.translator.finish("Another passage entirely.", "Otro pasaje.", "es");
        QCOMPARE(f.translator.phase(), Phase::done("Another passage entirely.", "Otro pasaje.", false));
    }
};
LIRABEL_TEST(SentenceTranslationRunnerTests);

// The real engine: a short English to Spanish round trip through Apertium.
class SentenceTranslatorApertiumTests : public QObject
{
    Q_OBJECT
private slots:
    void englishSelectionIsTranslatedIntoSpanish()
    {
        TestEnvironment environment;
        auto cache = std::make_shared<TranslationCache>(environment.path("translations.json"));
        SentenceTranslator translator(cache, QStringLiteral("es"), makeApplicationTranslator());
        SentenceTranslationRunner runner(&translator);
        QSignalSpy refreshed(&translator, &SentenceTranslator::modelStatusRefreshed);
        // As the reader does when it shows.
        translator.refreshModelStatus();
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(translator.modelStatus(), TranslationModelStatus::installed);
        translator.translate(QStringLiteral("The cat is sleeping on the table."));
        // Only the kind is compared, since the exact wording belongs to the engine; the check
        // below looks for a single expected word.
        QTRY_COMPARE_WITH_TIMEOUT(int(translator.phase().kind), int(Phase::Kind::done), 20000);
        QVERIFY2(translator.phase().translation.contains("gato"), qPrintable(translator.phase().translation));
        QVERIFY(!translator.phase().fromCache);
    }
};
LIRABEL_TEST(SentenceTranslatorApertiumTests);

#include "tst_SentenceTranslator.moc"
