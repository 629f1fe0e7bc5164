/*
 * Drives ReaderNarration through a fixture and checks what it hands to the player, in the original
 * language or translated window by window. A test calls make() with segments, then start(), and
 * reads f.loads, which gains one list of segments per load. Original-language loads are checked
 * straight after the call, while translated ones are awaited with QTRY macros because the answers
 * come back later. The narrator is moved by hand with speakAt() and finish(), and the translator
 * can be held and released to freeze a window while it is being prepared. Indexes given to
 * speakAt() count from the start of the loaded list, not of the whole book.
 */
#include "NarrationFixture.h"

#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QSignalSpy>
#include <QtTest>

using Language = ReaderNarration::Language;

namespace {
// Compared as a whole with failure(), so the wording here must follow any change to the message
// that the narration reports.
const QString incomplete =
    QStringLiteral("La traduction audio est incomplète. Réessaie ou choisis la langue originale.");

// Waits until the narration has a loaded window or a failure.
bool settled(const NarrationFixture &f)
{
    // Only reads the present state; the waiting comes from the QTRY_VERIFY that polls it. True
    // after a failure as well as after a load, so the caller still has to check which one came.
    return !f.narration->isPreparing();
}
} // namespace

// Each slot builds its own fixture, so no narration, cache or translator state passes from one
// test to the next. A slot ending in _data fills the table for the slot of the same name, which
// then runs once per row.
class ReaderNarrationTests : public QObject
{
    Q_OBJECT
private slots:
    void emptyListLoadsNothing_data()
    {
        QTest::addColumn<Language>("language");
        QTest::newRow("original") << Language::original;
        QTest::newRow("translation") << Language::translation;
    }
    // With no segments, start() must settle at once in both languages: nothing is left preparing
    // and no narrator is made, yet the chosen language is still recorded.
    void emptyListLoadsNothing()
    {
        QFETCH(Language, language);
        NarrationFixture f;
        f.make({});
        f.narration->start(language);
        QVERIFY(!f.narration->isPreparing());
        QVERIFY(!f.player->narrator());
        QVERIFY(f.loads.isEmpty());
        QCOMPARE(f.narration->language(), language);
    }

    void positionsAreSavedUnderTheWholeBookID()
    {
        // Calibre ids are 64-bit: a book past 2^32 must not save its place under another book.
        const qint64 bookID = (qint64(1) << 32) + 7;
        NarrationFixture f;
        f.make(NarrationFixture::englishSegments(3), QStringLiteral("en-US"), QStringLiteral("fr"), false, bookID);
        f.narration->start(Language::original);
        QVERIFY(f.player->book());
        // The id is 4294967303. Cut to 32 bits it would become 7, so comparing the full value
        // catches any narrowing on its way to the player.
        QCOMPARE(f.player->book()->id, bookID);
        QCOMPARE(f.player->book()->format, QStringLiteral("PDF"));
    }

    // The 30 segments exceed a translated window of 24, yet they go out in a single load: windows
    // apply to translation only.
    void originalLanguageLoadsTheWholeListAndPlays()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(30);
        f.make(segments);
        f.narration->start(Language::original);
        QCOMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.first().size(), 30);
        QVERIFY(!f.loads.first().first().voiceIdentifier); // the listening language's voice speaks
        QCOMPARE(f.loads.first().first().locator, segments.first().locator);
        QCOMPARE(f.loads.first().first().text, segments.first().text);
        QCOMPARE(f.player->language(), QStringLiteral("en-US"));
        QVERIFY(f.player->state().isSpeaking());
        QCOMPARE(f.narration->endIndex(), 30);
        // Lets background work come back first, so that a stray translation request or a second
        // load would show in the two checks that follow.
        QVERIFY(drainWorkers());
        QVERIFY(f.translator->batchCalls().isEmpty());
        QCOMPARE(f.loads.size(), 1);
    }

    void appendedSegmentsJoinTheNarrationBeingHeard()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(30);
        f.make(segments.mid(0, 10));
        f.narration->start(Language::original);
        f.narrator()->speakAt(4);
        f.narration->appendSegments(segments.mid(10));
        QCOMPARE(f.loads.size(), 1); // no reload: the sentence being heard is not cut
        QCOMPARE(f.narrator()->segments().size(), 30);
        QVERIFY(!f.narrator()->segments().last().voiceIdentifier);
        QCOMPARE(f.player->segmentCount(), 30);
        // endIndex() is one past the last loaded segment, so it moves from 10 to 30 when the list
        // grows in place.
        QCOMPARE(f.narration->endIndex(), 30);
        QCOMPARE(f.narration->segments(), segments);
        QVERIFY(f.player->state().isSpeaking());
        QCOMPARE(f.narration->focus()->source, segments.at(4));
        f.narrator()->speakAt(25);
        QCOMPARE(f.narration->focus()->source, segments.at(25));
        // Twelve are asked for, but counting starts with the sentence being heard: segments 25 to
        // 29 leave 5.
        QCOMPARE(f.narration->upcomingSegments(12).size(), 5);
    }

    void appendedSegmentsGoOnAfterTheEnd_data()
    {
        QTest::addColumn<bool>("finishedFirst");
        QTest::addColumn<bool>("fixedList");
        QTest::newRow("ran out before they came") << true << false;
        QTest::newRow("narrator with a fixed list") << false << true;
    }
    // Covers the two cases where new segments cannot join the list being played. Either it has
    // already ended, and the append itself must start the next load, or the narrator takes no
    // additions, and the load waits for finish(). Both end with segments 5 to 14 loaded and
    // speaking.
    void appendedSegmentsGoOnAfterTheEnd()
    {
        QFETCH(bool, finishedFirst);
        QFETCH(bool, fixedList);
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(15);
        f.make(segments.mid(0, 5));
        f.narration->start(Language::original);
        // The flag belongs to the narrator made by start(), so it has to be set after that call
        // and before the append.
        f.narrator()->fixedList = fixedList;
        if (finishedFirst)
            f.narrator()->finish();
        f.narration->appendSegments(segments.mid(5));
        if (!finishedFirst) {
            QCOMPARE(f.loads.size(), 1); // the first list plays to its end
            // The end stays at 5, not 15, because the appended segments are known to the narration
            // but not yet loaded. That is what lets the next load begin at the right place.
            QCOMPARE(f.narration->endIndex(), 5);
            f.narrator()->finish();
        }
        QTRY_COMPARE(f.loads.size(), 2);
        QCOMPARE(f.loads.last().size(), 10);
        QCOMPARE(f.loads.last().first().locator, segments.at(5).locator);
        QCOMPARE(f.narration->startIndex(), 5);
        QVERIFY(f.player->state().isSpeaking());
        QCOMPARE(f.narration->focus()->source, segments.at(5));
    }

    void appendedSegmentsMakeTheNextTranslatedWindows()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(40);
        f.make(segments.mid(0, 20));
        f.narration->start(Language::translation);
        QTRY_COMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.last().size(), 20);
        f.narration->appendSegments(segments.mid(20));
        // Appending does not touch the translated window being heard; the new segments wait for it
        // to finish.
        QCOMPARE(f.loads.size(), 1);
        f.narrator()->finish();
        QTRY_COMPARE(f.loads.size(), 2);
        // The next window starts where the last one really ended, at 20, not at a multiple of 24.
        // It could reach 44 but stops at the list's end, 40.
        QCOMPARE(f.narration->startIndex(), 20);
        QCOMPARE(f.narration->endIndex(), 40);
        QCOMPARE(f.loads.last().first().text, "fr:" + segments.at(20).text);
    }

    // Fifty segments give the windows 0 to 24, 24 to 48 and 48 to 50, end excluded. Each finish()
    // brings on the next one, and the last finish() must ask for nothing more.
    void translationGoesByWindowsOf24()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(50);
        f.make(segments);
        f.narration->start(Language::translation);
        QVERIFY(f.narration->isPreparing());
        QTRY_COMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.last().size(), 24);
        QCOMPARE(f.loads.last().first().text, "fr:" + segments.first().text);
        // Only the text is replaced by the translation; the locator stays that of the source
        // segment, which ties the spoken sentence to its place in the book.
        QCOMPARE(f.loads.last().first().locator, segments.first().locator);
        QCOMPARE(f.player->language(), QStringLiteral("fr-FR"));
        QVERIFY(f.player->state().isSpeaking());
        QCOMPARE(f.translator->batchCalls().size(), 1);
        QCOMPARE(f.translator->batchCalls().first().size(), 24);

        f.narrator()->finish();
        QTRY_COMPARE(f.loads.size(), 2);
        QCOMPARE(f.narration->startIndex(), 24);
        QCOMPARE(f.narration->endIndex(), 48);
        QCOMPARE(f.loads.last().first().text, "fr:" + segments.at(24).text);

        f.narrator()->finish();
        QTRY_COMPARE(f.loads.size(), 3);
        QCOMPARE(f.loads.last().size(), 2);
        QCOMPARE(f.narration->endIndex(), 50);

        f.narrator()->finish();
        QVERIFY(drainWorkers()); // a fourth window, if one were asked for, has come back
        QCOMPARE(f.loads.size(), 3);
        QCOMPARE(f.translator->batchCalls().size(), 3);
        QVERIFY(!f.narration->hasPreparation());
    }

    void cachedWindowPlaysWithoutRequests()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(24);
        for (const auto &segment : segments)
            f.cache->store("cached " + segment.text, segment.text, "fr", ReaderNarration::engineID());
        f.make(segments);
        // Counts the signals sent while something is pending. Checking pending() at the end would
        // miss a request that came and went, so the connection is made before start().
        int nonEmptyPending = 0;
        QObject::connect(f.narration.get(), &ReaderNarration::pendingChanged, [&] {
            nonEmptyPending += f.narration->pending().isEmpty() ? 0 : 1;
        });
        f.narration->start(Language::translation);
        QTRY_COMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.last().first().text, "cached " + segments.first().text);
        QCOMPARE(nonEmptyPending, 0);
        QVERIFY(f.translator->batchCalls().isEmpty());
    }

    void sentenceAlreadyInTheTargetIsNarratedAsItIs()
    {
        NarrationFixture f;
        auto segments = NarrationFixture::englishSegments(3);
        segments[1].text = QStringLiteral("Le marin marchait lentement le long du port tranquille, sous la pluie.");
        f.make(segments, "en-US", "fr-FR");
        f.narration->start(Language::translation);
        QTRY_COMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.last().at(1).text, segments[1].text);
        // The French sentence is left out of the batch but keeps its place in the load, so the
        // narration has no gap and its order is unchanged.
        QCOMPARE(f.translator->batchCalls(), (QList<QStringList>{{segments[0].text, segments[2].text}}));
    }

    void answersAreTrimmedCachedUnderTheTargetAndSavedOncePerBatch()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(2);
        f.translator->setAnswer(segments[0].text, "  Le premier marin.\n");
        f.make(segments, "en-US", "fr");
        f.narration->start(Language::translation);
        QTRY_COMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.last().first().text, QStringLiteral("Le premier marin."));
        QCOMPARE(f.cache->entry(segments[0].text, "fr", ReaderNarration::engineID())->text,
                 QStringLiteral("Le premier marin."));
        // The cache key is the target as given to make(), here "fr"; the regional form finds
        // nothing.
        QVERIFY(!f.cache->entry(segments[0].text, "fr-FR", ReaderNarration::engineID()));
        QTRY_VERIFY(QFile::exists(f.cache->file()));
        // A second cache opened on the same file proves that both answers reached the disk, not
        // just the memory of the first one.
        QCOMPARE(TranslationCache(f.cache->file()).count(), 2);
    }

    void malformedAnswersLeaveTheWindowIncomplete()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(10);
        // Here the identifiers match the segment indexes. Three of ten come back altered or
        // absent, and " 8" shows that the match is strict, with no trimming of spaces. That leaves
        // 7 usable answers.
        f.translator->setIdentifierRewrite([](const std::optional<QString> &id) -> std::optional<QString> {
            if (id == QStringLiteral("7"))
                return QStringLiteral("x7");
            if (id == QStringLiteral("8"))
                return QStringLiteral(" 8");
            if (id == QStringLiteral("9"))
                return std::nullopt;
            return id;
        });
        f.make(segments);
        f.narration->start(Language::translation);
        QTRY_VERIFY(f.narration->failure().has_value());
        QCOMPARE(*f.narration->failure(), incomplete);
        QVERIFY(!f.narration->isPreparing());
        QVERIFY(f.narration->pending().isEmpty());
        // A window with holes is not played in part: the 7 good answers are kept and cached, but
        // no narrator is made.
        QVERIFY(!f.player->narrator());
        QCOMPARE(f.narration->translations().size(), 7);
        QCOMPARE(f.cache->count(), 7);

        // A retry asks only for what is missing, and plays.
        f.translator->setIdentifierRewrite({});
        // Choosing the language already in use normally does nothing; after a failure it acts as
        // the retry. The kept answers are reused, so the new batch holds only segments 7, 8 and 9.
        f.narration->setLanguage(Language::translation);
        QTRY_COMPARE(f.loads.size(), 1);
        QCOMPARE(f.translator->batchCalls().last(), (QStringList{segments[7].text, segments[8].text, segments[9].text}));
        QVERIFY(!f.narration->failure());
        QVERIFY(f.player->state().isSpeaking());
    }

    // One failing segment is enough to stop the whole window, and the session's own message is
    // reported in place of the general incomplete one.
    void sessionErrorBecomesTheFailure()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(3);
        f.translator->setFailure(segments[1].text, QStringLiteral("Moteur indisponible"));
        f.make(segments);
        f.narration->start(Language::translation);
        QTRY_COMPARE(f.narration->failure(), std::optional<QString>("Moteur indisponible"));
        QVERIFY(!f.narration->isPreparing());
        QVERIFY(f.loads.isEmpty());
    }

    void lateAnswersChangeNothing_data()
    {
        QTest::addColumn<QString>("supersede");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("language switch") << "switch";
        QTest::newRow("new window") << "restart";
    }
    // Each row replaces a request whose batch is still held, then lets the old answers arrive. The
    // request id is what tells them apart: it grows with each replacement, and answers carrying
    // the old one are dropped.
    void lateAnswersChangeNothing()
    {
        QFETCH(QString, supersede);
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(30);
        f.translator->hold();
        f.make(segments);
        f.narration->start(Language::translation);
        // Waits until the batch has reached the translator, so that there really is an old request
        // in flight to replace.
        QTRY_COMPARE(f.translator->batchCalls().size(), 1);
        const int before = f.narration->requestID();
        if (supersede == "cancel")
            f.narration->cancel();
        else if (supersede == "switch")
            f.narration->setLanguage(Language::original);
        else
            f.narration->start(24, false);
        QVERIFY(f.narration->requestID() > before);
        const auto loadsBefore = f.loads.size();
        // The old batch's answers, handed in directly with the old id, are refused too.
        f.narration->storeTranslation("tard", 0, before);
        // Were the old id accepted here, the call could close the request that replaced it, or
        // report a failure for a window nobody is waiting for.
        f.narration->finishBatch(before);
        f.translator->release();
        QVERIFY(drainWorkers()); // the old batch's late answers have come back
        // Only index 0 is checked, since the restarted window begins at 24 and may rightly store
        // translations of its own.
        QVERIFY(!f.narration->translations().contains(0));
        QVERIFY(!f.narration->failure());
        // The other two rows go on to load something, so only a cancelled narration must stay
        // without loads or narrator.
        if (supersede == "cancel") {
            QCOMPARE(f.loads.size(), loadsBefore);
            QVERIFY(!f.narration->isPreparing());
            QVERIFY(!f.player->narrator());
        }
    }

    void answerForASegmentNotPendingIsIgnored()
    {
        NarrationFixture f;
        // Holding the batch keeps the real answers out, so translations() can only be filled by
        // the two calls made by hand below.
        f.translator->hold();
        f.make(NarrationFixture::englishSegments(3));
        f.narration->start(Language::translation);
        QTRY_COMPARE(f.narration->pending().size(), 3);
        // Both calls carry the current request id, so the refusal comes from their content: index
        // 40 is not pending among 3 segments, and the text for segment 1 is blank.
        f.narration->storeTranslation("x", 40, f.narration->requestID());
        f.narration->storeTranslation("   ", 1, f.narration->requestID());
        QVERIFY(f.narration->translations().isEmpty());
        f.translator->release();
    }

    void sameLanguageWithoutFailureDoesNothing()
    {
        NarrationFixture f;
        f.make(NarrationFixture::englishSegments(5));
        f.narration->start(Language::original);
        const int id = f.narration->requestID();
        f.narration->setLanguage(Language::original);
        // An unchanged id shows that no new request was begun, so the sentence being heard is not
        // interrupted.
        QCOMPARE(f.narration->requestID(), id);
        QCOMPARE(f.loads.size(), 1);
    }

    void switchingToTheOriginalContinuesFromTheHeardSentence_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("speaking") << false;
        QTest::newRow("paused") << true;
    }
    // The window starts at 24 and its item 6 is being heard, which is segment 30 of the book. The
    // switch therefore loads segments 30 to 49, 20 in all, and keeps the speaking or paused state.
    void switchingToTheOriginalContinuesFromTheHeardSentence()
    {
        QFETCH(bool, paused);
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(50);
        f.make(segments);
        f.narration->start(Language::translation);
        f.narration->start(24, true); // supersedes the first window before it loads
        QTRY_COMPARE(f.loads.size(), 1);
        f.narrator()->speakAt(6); // segment 30
        f.player->setVoiceIdentifier(QStringLiteral("a-french-voice"));
        if (paused)
            f.narrator()->pause();
        f.narration->setLanguage(Language::original);
        QCOMPARE(f.loads.size(), 2);
        QCOMPARE(f.loads.last().size(), 20);
        QCOMPARE(f.loads.last().first().text, segments.at(30).text);
        QCOMPARE(f.narration->startIndex(), 30);
        QCOMPARE(f.player->state().isSpeaking(), !paused);
        // The voice was picked for French, so it must not carry over to the original language.
        QCOMPARE(f.player->voiceIdentifier(), std::nullopt);
    }

    // Nothing has been heard yet, so there is no sentence to continue from: the switch takes the
    // start of the window in preparation, and still plays.
    void switchDuringPreparationRestartsTheSameWindow()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(50);
        f.translator->hold();
        f.make(segments);
        f.narration->start(Language::translation);
        QVERIFY(!f.player->narrator());
        f.narration->setLanguage(Language::original);
        QCOMPARE(f.loads.size(), 1);
        QCOMPARE(f.loads.last().first().text, segments.first().text);
        QVERIFY(f.player->state().isSpeaking());
        f.translator->release();
    }

    void afterTheLastSentenceASwitchLoadsWithoutPlaying()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(3);
        f.make(segments);
        f.narration->start(Language::original);
        f.narrator()->speakAt(2);
        f.narrator()->finish();
        f.narration->setLanguage(Language::translation);
        // An earlier load is already in f.loads, so waiting for a load count above zero would pass
        // at once. Waiting for the preparation to end makes last() the translated load.
        QTRY_VERIFY(settled(f));
        // The switch goes back to the last sentence, index 2, so the list holds that one alone. It
        // stays silent because the narration had already ended.
        QCOMPARE(f.loads.last().size(), 1);
        QCOMPARE(f.narration->startIndex(), 2);
        QVERIFY(!f.player->state().isSpeaking());
    }

    void focusAndUpcomingSegments()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(30);
        f.translator->hold();
        f.make(segments);
        f.narration->start(Language::translation);
        QVERIFY(!f.narration->focus()); // preparing
        QVERIFY(f.narration->upcomingSegments(12).isEmpty());
        f.translator->release();
        QTRY_VERIFY(f.player->state().isSpeaking());
        f.narrator()->speakAt(3);
        const auto focus = f.narration->focus();
        QVERIFY(focus);
        QCOMPARE(focus->source, segments.at(3));
        QCOMPARE(focus->translation, std::optional<QString>("fr:" + segments.at(3).text));
        // The list begins with the sentence in focus, not the one after it: segments 3 to 14.
        QCOMPARE(f.narration->upcomingSegments(12), segments.mid(3, 12));

        f.narration->setLanguage(Language::original);
        // The switch reloaded from segment 3, so item 24 of the new list is 3 + 24 = 27. From
        // there 3 segments remain of 30, fewer than the 12 asked for.
        f.narrator()->speakAt(24); // segment 27 of the book
        QCOMPARE(f.narration->focus()->source, segments.at(27));
        QCOMPARE(f.narration->focus()->translation, std::nullopt);
        QCOMPARE(f.narration->upcomingSegments(12).size(), 3);
        f.narrator()->finish();
        QVERIFY(!f.narration->focus());
    }

    void originalLanguageLabel_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << "en-US" << "Anglais";
        QTest::newRow("unknown code") << "qq-ZZ" << "Langue originale";
        QTest::newRow("empty") << "" << "Langue originale";
    }
    // The region does not show in the label, and an empty or unknown code gives the general
    // wording. No start() is needed, and the segment list may be empty.
    void originalLanguageLabel()
    {
        QFETCH(QString, original);
        QFETCH(QString, expected);
        NarrationFixture f;
        f.make({}, original);
        QCOMPARE(f.narration->originalLanguageLabel(), expected);
    }
};
LIRABEL_TEST(ReaderNarrationTests);

#include "tst_ReaderNarration.moc"
