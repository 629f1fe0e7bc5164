/*
 * Follows a book from its own language into the listener's, from the first request to the loaded
 * segments. The mode cuts the book into chunks, publishes the texts that are neither cached nor
 * already in the target language, and waits for an answer under the request's number. A complete
 * answer is loaded into a narrator; a gap or a timeout makes the book play untranslated with a
 * notice. Some tests let a driver answer through a translator, others leave the driver out and
 * call finishTranslation themselves. Two use the real engine.
 */
#include "DrivingFixture.h"
#include "LirabelPlatform/translation/ApertiumTranslator.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/driving/DrivingChunkTranslation.h"
#include "LirabelUI/translation/NarrationTranslationDriver.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>

namespace {

// A rig whose English book plays in French, with the car screen's driver
// answering through the given translator (none: the test answers itself).
struct TranslatedRig : DrivingRig {
    // Null when the rig gets no translator. As a member of the derived struct it is destroyed
    // before the mode in the base, which it points to without owning.
    std::unique_ptr<NarrationTranslationDriver> driver;

    explicit TranslatedRig(std::shared_ptr<OnDeviceTranslator> translator = {},
        const QString &listening = QStringLiteral("fr-FR"))
    {
        settings->setDrivingLanguage(listening);
        if (translator) {
            driver = std::make_unique<NarrationTranslationDriver>(mode.get(), std::move(translator));
            // No screen is involved here, so the rig itself passes changes in the pending requests
            // on to the driver.
            QObject::connect(mode.get(), &DrivingMode::translationRequestsChanged, driver.get(),
                &NarrationTranslationDriver::pendingChanged);
        }
    }

    // Segment i reads "Sentence i." and has the locator "s" followed by i, both counted from 0;
    // the tests rely on this to tell which part of the book was loaded.
    void startBook(int count, const QString &prefix = QStringLiteral("Sentence"))
    {
        mode->prepare(book(), ready(bookSegments(count, prefix)), QStringLiteral("en-US"), false);
        mode->start();
    }

    // Needs at least one load, because last() on an empty list is invalid; callers wait for a
    // narrator first.
    QStringList lastTexts() const
    {
        QStringList texts;
        for (const NarrationSegment &s : loads.last())
            texts << s.text;
        return texts;
    }
};

} // namespace

class DrivingTranslationTests : public QObject
{
    Q_OBJECT
private slots:
    // 70 segments become chunks of 30, 30 and 10 that start at s0, s30 and s60. Each takes one
    // batch call and one new narrator, and the next chunk follows when the current narrator
    // finishes.
    void theBookPlaysInChunksOfThirty()
    {
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        TranslatedRig rig(translator);
        rig.startBook(70);
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(rig.loads.last().size(), 30);
        const NarrationSegment first = rig.loads.last().first();
        QCOMPARE(first.text, QStringLiteral("fr-FR:Sentence 0."));
        QCOMPARE(first.locator, QStringLiteral("s0")); // positions stay those of the book
        QCOMPARE(first.voiceIdentifier, std::nullopt);
        QCOMPARE(rig.languages.last(), QStringLiteral("fr-FR"));
        QCOMPARE(rig.player->book()->format, QStringLiteral("BOOK"));
        QCOMPARE(rig.mode->languageBadge(), QStringLiteral("EN → FR"));
        // Index of the segment at which the next chunk will begin.
        QCOMPARE(rig.mode->translatedNext(), 30);
        // The cache is written while the book is still playing, so a run that is cut short keeps
        // the chunks it has translated.
        QVERIFY(QFile::exists(rig.cache->file()));

        rig.finishCurrent();
        QTRY_COMPARE(rig.narratorCount(), 2);
        QCOMPARE(rig.loads.last().first().locator, QStringLiteral("s30"));
        QCOMPARE(rig.loads.last().size(), 30);
        rig.finishCurrent();
        QTRY_COMPARE(rig.narratorCount(), 3);
        QCOMPARE(rig.loads.last().first().locator, QStringLiteral("s60"));
        QCOMPARE(rig.loads.last().size(), 10);
        QCOMPARE(translator->batchCalls().size(), 3);
        // Created after playback began, so the single signal it counts is the end of the run.
        QSignalSpy inactive(rig.mode.get(), &DrivingMode::isActiveChanged);
        rig.finishCurrent();
        QTRY_COMPARE(inactive.count(), 1); // the book was the last item
        QCOMPARE(rig.narratorCount(), 3);
    }

    // Chunks are counted from the saved segment, not from multiples of 30: starting at s45, the
    // remaining 70 - 45 = 25 fit into one.
    void aSavedPositionStartsTheFirstChunk()
    {
        TranslatedRig rig(std::make_shared<FakeOnDeviceTranslator>());
        QVERIFY(
            rig.locations.save({ QStringLiteral("s45"), 0.6, QDateTime::currentDateTimeUtc() }, 7, "book"));
        rig.startBook(70);
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(rig.loads.last().size(), 25);
        QCOMPARE(rig.loads.last().first().locator, QStringLiteral("s45"));
        // The chunk already begins at the saved segment; passing the position on as well would be
        // redundant.
        QCOMPARE(rig.narrator()->starts.first(), std::nullopt); // from the chunk's first segment
    }

    void aCachedChunkNeedsNoRequest()
    {
        TranslatedRig rig;
        // An entry is found by source text, target language and engine together, so all three must
        // match what the mode will look up. There is no driver to fill a gap: one missing entry
        // would publish a request and break the count of zero below.
        for (int i = 0; i < 5; ++i)
            rig.cache->store(QStringLiteral("Phrase %1 en cache").arg(i),
                QStringLiteral("Sentence %1.").arg(i), "fr-FR", DrivingChunkTranslation::engine());
        QSignalSpy requests(rig.mode.get(), &DrivingMode::translationRequestIDChanged);
        rig.startBook(5);
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(rig.lastTexts().first(), QStringLiteral("Phrase 0 en cache"));
        QCOMPARE(requests.count(), 0);
        QVERIFY(!QFile::exists(rig.cache->file())); // nothing new to save
    }

    // The limit of 0.6 is inclusive: at 0.6 the French sentence is left as it is, at 0.59 it is
    // sent for translation.
    void textAlreadyInTheTargetStays_data()
    {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<bool>("requested");
        QTest::newRow("0.6") << 0.6 << false;
        QTest::newRow("0.59") << 0.59 << true;
    }
    void textAlreadyInTheTargetStays()
    {
        QFETCH(double, confidence);
        QFETCH(bool, requested);
        TranslatedRig rig;
        // A fixed recognizer makes the confidence exact. It answers "fr" while the target is
        // "fr-FR", so the comparison has to ignore the region.
        rig.mode->setRecognizer(
            [confidence](const QString &text) -> std::optional<LanguageRecognizer::Hypothesis> {
                if (text.startsWith("Bonjour"))
                    return LanguageRecognizer::Hypothesis { "fr", confidence };
                return LanguageRecognizer::Hypothesis { "en", 0.99 };
            });
        QList<NarrationSegment> segments = bookSegments(2, "Sentence");
        segments[1].text = QStringLiteral("Bonjour à tous.");
        rig.mode->prepare(DrivingRig::book(), ready(segments), QStringLiteral("en-US"), false);
        rig.mode->start();
        QTRY_VERIFY(!rig.mode->translationRequests().isEmpty());
        // A request's number is the segment's position in the chunk, so it stays 1 for the second
        // segment; answers are matched by this number.
        QList<DrivingMode::TranslationRequest> expected { { 0, "Sentence 0." } };
        if (requested)
            expected.append({ 1, "Bonjour à tous." });
        QCOMPARE(rig.mode->translationRequests(), expected);
    }

    void aMissingAnswerPlaysTheBookInItsLanguage()
    {
        TranslatedRig rig;
        rig.startBook(40);
        QTRY_COMPARE(rig.mode->translationRequests().size(), 30);
        DrivingMode::TranslationAnswers answers;
        for (int i = 0; i < 30; ++i)
            if (i != 1)
                answers.insert(i, QStringLiteral("Phrase traduite %1").arg(i));
        rig.mode->finishTranslation(answers, rig.mode->translationRequestID());
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(
            rig.mode->notice(), QStringLiteral("Traduction indisponible\u00a0: le livre est lu dans sa langue."));
        QCOMPARE(rig.mode->languageBadge(), QStringLiteral("EN"));
        QVERIFY(!rig.mode->isTranslating());
        // The untranslated playback is not chunked: all 40 segments are loaded at once, under the
        // book's own language.
        QCOMPARE(rig.loads.last().size(), 40); // from the chunk's start to the end
        QCOMPARE(rig.lastTexts().first(), QStringLiteral("Sentence 0."));
        QCOMPARE(rig.languages.last(), QStringLiteral("en-US"));
        // The answer before the gap stays cached in memory.
        QVERIFY(rig.cache->entry("Sentence 0.", "fr-FR", DrivingChunkTranslation::engine()));
    }

    // The timeout must also clean up: the requests are withdrawn and the preparing state ends, or
    // the screen would keep showing a wait.
    void anUnansweredRequestTimesOut()
    {
        TranslatedRig rig; // no driver: nobody answers
        rig.mode->setTranslationTimeout(std::chrono::milliseconds(50));
        rig.startBook(3);
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(
            rig.mode->notice(), QStringLiteral("Traduction indisponible\u00a0: le livre est lu dans sa langue."));
        QVERIFY(rig.mode->translationRequests().isEmpty());
        QVERIFY(!rig.mode->isPreparing());
    }

    void stopAbandonsThePendingRequest()
    {
        TranslatedRig rig;
        rig.startBook(3);
        QTRY_VERIFY(!rig.mode->translationRequests().isEmpty());
        QVERIFY(rig.mode->isPreparing());
        rig.mode->stop();
        QVERIFY(rig.mode->translationRequests().isEmpty());
        QVERIFY(!rig.mode->isPreparing());
        // Runs the events still queued, so that a continuation surviving the stop would create its
        // narrator here and be caught.
        drainPosted(rig.mode.get());
        QCOMPARE(rig.narratorCount(), 0);
    }

    // Request 1 gets 20 ms and request 2 an hour. Making the second ends the first at once with
    // nullopt, yet the first timer still runs and fires later with number 1. The number lets the
    // mode ignore that timeout, and the late answer too, while request 2 waits.
    void answersAndTimeoutsBelongToTheirRequest()
    {
        TranslatedRig rig;
        QList<std::optional<DrivingMode::TranslationAnswers>> first, second;
        rig.mode->setTranslationTimeout(std::chrono::milliseconds(20));
        rig.mode->requestTranslations({ { 0, "a" } }, "fr", [&](const auto &answers) { first << answers; });
        // Raised between the two calls: each request keeps the timeout in force when it was made,
        // so the first stays at 20 ms.
        rig.mode->setTranslationTimeout(std::chrono::hours(1));
        rig.mode->requestTranslations({ { 0, "b" } }, "de", [&](const auto &answers) { second << answers; });
        QCOMPARE(first, (QList<std::optional<DrivingMode::TranslationAnswers>> { std::nullopt }));
        QCOMPARE(rig.mode->translationRequestID(), 2);
        QCOMPARE(rig.mode->translationTarget(), QStringLiteral("de"));

        QSignalSpy timedOut(rig.mode.get(), &DrivingMode::translationTimedOut);
        QTRY_COMPARE(timedOut.count(), 1);
        QCOMPARE(timedOut.first().first().toInt(), 1);
        QVERIFY(second.isEmpty()); // the older timeout leaves the newer request pending
        rig.mode->finishTranslation(DrivingMode::TranslationAnswers { { 0, "late" } }, 1);
        QVERIFY(second.isEmpty());
        rig.mode->finishTranslation(DrivingMode::TranslationAnswers { { 0, "B" } }, 2);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.first()->value(0), QStringLiteral("B"));
        // Reusing number 2 after its answer must not call the callback again.
        rig.mode->finishTranslation(std::nullopt, 2); // answered once only
        QCOMPARE(second.size(), 1);
        QCOMPARE(first.size(), 1);
    }

    // Leaving the book and coming back while a chunk waits: the first wait's
    // end must not turn the new translated playback into the untranslated one.
    void aStaleChunkNeverCancelsANewerPlayback()
    {
        TranslatedRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(
            DrivingRig::book(), ready(bookSegments(3, "Sentence")), QStringLiteral("en-US"), false);
        // Jumps over the digest, which is first in the queue, so that request 1 belongs to the
        // book.
        rig.mode->select("book");
        QTRY_COMPARE(rig.mode->translationRequestID(), 1);
        rig.mode->previous(); // to the digest: the request stays pending
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.mode->select("book");
        QTRY_COMPARE(rig.mode->translationRequestID(), 2); // answered request 1 with nothing
        // Lets the end of the first wait run before the checks. If it were taken for the current
        // one, the notice would be set and a second narrator would appear.
        drainPosted(rig.mode.get());
        QVERIFY(rig.mode->isTranslating());
        QCOMPARE(rig.mode->notice(), std::nullopt);
        QCOMPARE(rig.narratorCount(), 1);
        // Covers all three segments; a missing number would lead to the untranslated book instead.
        DrivingMode::TranslationAnswers answers { { 0, "Un" }, { 1, "Deux" }, { 2, "Trois" } };
        rig.mode->finishTranslation(answers, 2);
        QTRY_COMPARE(rig.narratorCount(), 2);
        QCOMPARE(rig.lastTexts(), (QStringList { "Un", "Deux", "Trois" }));
        QCOMPARE(rig.mode->languageBadge(), QStringLiteral("EN → FR"));
    }

    // The real engine: English into Spanish through the installed pair.
    void apertiumTranslatesTheChunk()
    {
        // The installed pair is a requirement of this test, so its absence is a failure and not a
        // skip.
        QVERIFY(ApertiumTranslator::isInstalled());
        TranslatedRig rig(std::make_shared<ApertiumTranslator>(), QStringLiteral("es"));
        QList<NarrationSegment> segments = bookSegments(2, "Sentence");
        segments[0].text = QStringLiteral("The cat is on the table.");
        segments[1].text = QStringLiteral("I like green apples.");
        rig.mode->prepare(DrivingRig::book(), ready(segments), QStringLiteral("en-US"), false);
        rig.mode->start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.narratorCount(), 1, 60000);
        // Looks for one telling word per sentence, because the exact wording depends on the
        // installed language data.
        QVERIFY2(rig.lastTexts().first().contains("gato"), qPrintable(rig.lastTexts().join('|')));
        QVERIFY(rig.lastTexts().last().contains("manzanas"));
        QCOMPARE(rig.mode->languageBadge(), QStringLiteral("EN → ES"));
    }

    // Without an on-device pair the text never leaves: the book plays as written.
    void withoutAnInstalledPairTheBookPlaysUntranslated()
    {
        // Relies on the machine having no pair from English to "pl"; installing one would change
        // the outcome.
        TranslatedRig rig(std::make_shared<ApertiumTranslator>(), QStringLiteral("pl"));
        rig.startBook(2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.narratorCount(), 1, 60000);
        QCOMPARE(
            rig.mode->notice(), QStringLiteral("Traduction indisponible\u00a0: le livre est lu dans sa langue."));
        QCOMPARE(rig.lastTexts().first(), QStringLiteral("Sentence 0."));
    }
};

LIRABEL_TEST(DrivingTranslationTests);
#include "tst_DrivingTranslation.moc"
