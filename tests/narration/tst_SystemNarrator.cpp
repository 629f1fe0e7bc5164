/*
 * Runs the narrator on a fake synthesizer that records each utterance it is asked to speak. Calls
 * on the narrator add entries to spoken; range() and finish() on the fake then play the engine's
 * part, reporting progress or the end of an utterance, which moves the narrator to the next
 * segment or to its finished state. Utterances carry an id, so that reports about one already
 * replaced can be told apart. The rig also collects the states the narrator signals.
 */
#include "FakeSpeechSynthesizer.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

NarrationSegment segment(const QString &text, const QString &locator)
{
    NarrationSegment s;
    s.text = text;
    s.locator = locator;
    return s;
}

QList<NarrationSegment> sentences(const QStringList &locators)
{
    QList<NarrationSegment> list;
    // The text carries the segment's position, so a test can tell from what was spoken which
    // segment was chosen, even where locators repeat. Numbering starts at 0 again in each list.
    for (qsizetype i = 0; i < locators.size(); ++i)
        list.append(segment(QStringLiteral("Phrase %1.").arg(i), locators[i]));
    return list;
}

struct NarratorRig {
    // The narrator takes ownership through the unique_ptr, so this pointer is good only as long as
    // the narrator lives. It is declared first because the constructor's initializer reads it.
    FakeSpeechSynthesizer *synth = new FakeSpeechSynthesizer;
    std::unique_ptr<SystemNarrator> narrator;
    QList<NarrationState> states;

    explicit NarratorRig(const QList<NarrationSegment> &segments, const QString &language = "fr-FR")
        : narrator(std::make_unique<SystemNarrator>(segments, language, std::unique_ptr<SpeechSynthesizer>(synth)))
    {
        // The lambda holds the rig's address, so a rig must stay where it was built.
        QObject::connect(narrator.get(), &Narrator::stateChanged,
                         [this](const NarrationState &s) { states.append(s); });
    }
};

} // namespace

class SystemNarratorTests : public QObject
{
    Q_OBJECT
private slots:
    void mapsSpeedOntoEngineRate_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("rate");
        // Speeds are held between 0.5 and 3. From 1 to 3 the rate climbs evenly from 175 to 450,
        // so speed 2 gives 175 + 275 / 2 = 312.5; half speed gives half of 175.
        QTest::newRow("half") << 0.5 << 87.5;
        QTest::newRow("below half") << 0.2 << 87.5;
        QTest::newRow("normal") << 1.0 << 175.0;
        QTest::newRow("double is halfway") << 2.0 << 312.5;
        QTest::newRow("triple") << 3.0 << 450.0;
        QTest::newRow("beyond") << 7.0 << 450.0;
    }
    void mapsSpeedOntoEngineRate()
    {
        QFETCH(double, speed);
        QFETCH(double, rate);
        NarratorRig rig({});
        QCOMPARE(rig.narrator->utteranceRate(speed), rate);
    }

    void resolvesStartLocator_data()
    {
        QTest::addColumn<QStringList>("locators");
        QTest::addColumn<QString>("locator");
        QTest::addColumn<int>("index");
        const QStringList letters{"a", "b", "c", "d", "e"};
        // No locator equals "7" and letters cannot be compared with a number, so the number is
        // taken as a position and held within 0 to 4.
        QTest::newRow("number beyond the list") << letters << "7" << 4;
        QTest::newRow("negative number") << letters << "-2" << 0;
        QTest::newRow("not a number") << letters << "x" << 0;
        // As a position "0" would mean the first segment, but the segment whose locator is "0"
        // sits at index 2 and comes first.
        QTest::newRow("equality wins over number") << QStringList{"a", "b", "0", "d", "e"} << "0" << 2;
        const QStringList pages{"2", "2", "5", "5", "9"};
        QTest::newRow("page found") << pages << "5" << 2;
        // Among numeric locators the number is a page, not a position: 3 falls between 2 and 5 and
        // leads to the first "5", at index 2. Read as a position it would give 3.
        QTest::newRow("missing page starts at the next page") << pages << "3" << 2;
        QTest::newRow("page past the last") << pages << "12" << 4;
        QTest::newRow("page before the first") << pages << "0" << 0;
    }
    void resolvesStartLocator()
    {
        QFETCH(QStringList, locators);
        QFETCH(QString, locator);
        QFETCH(int, index);
        NarratorRig rig(sentences(locators));
        rig.narrator->start(locator);
        QCOMPARE(rig.narrator->currentIndex(), index);
        QCOMPARE(rig.synth->spoken.last().text, QStringLiteral("Phrase %1.").arg(index));
    }

    void emptyListFinishesAtOnce()
    {
        NarratorRig rig({});
        rig.narrator->start(std::nullopt);
        // With nothing to speak, no engine event will ever come, so start() itself has to reach
        // the finished state.
        QCOMPARE(rig.narrator->state(), NarrationState::finished());
        QVERIFY(rig.synth->spoken.isEmpty());
    }

    void speaksSegmentsInOrderThenFinishes()
    {
        NarratorRig rig(sentences({"1", "1", "2"}));
        rig.narrator->start(std::nullopt);
        QVERIFY(rig.narrator->state().isSpeaking());
        QCOMPARE(rig.narrator->state().utterance()->locator, QStringLiteral("1"));
        rig.synth->finish();
        // Equal locators are not merged: the two "1" segments are separate utterances, and it
        // takes two ends to reach index 2.
        rig.synth->finish();
        QCOMPARE(rig.narrator->currentIndex(), 2);
        rig.synth->finish();
        QCOMPARE(rig.narrator->state(), NarrationState::finished());
        QCOMPARE(rig.synth->spoken.size(), 3);
    }

    void appendedSegmentsFollowWithoutACut()
    {
        NarratorRig rig(sentences({"1"}));
        rig.narrator->start(std::nullopt);
        QVERIFY(rig.narrator->appendSegments(sentences({"2", "3"})));
        QCOMPARE(rig.synth->spoken.size(), 1); // the sentence being heard goes on
        rig.synth->finish();
        QCOMPARE(rig.narrator->currentIndex(), 1);
        QCOMPARE(rig.narrator->state().utterance()->locator, QStringLiteral("2"));
        rig.synth->finish();
        rig.synth->finish();
        QCOMPARE(rig.narrator->state(), NarrationState::finished());
        QCOMPARE(rig.synth->spoken.size(), 3);
        // Once finished the narration is over: the caller starts the newcomers itself.
        QVERIFY(!rig.narrator->appendSegments(sentences({"4"})));
        QCOMPARE(rig.narrator->segments().size(), 3);
    }

    void lateEventsOfACutUtteranceAreDropped()
    {
        NarratorRig rig(sentences({"0", "1", "2"}));
        rig.narrator->start(std::nullopt);
        const quint64 first = rig.synth->lastId;
        rig.narrator->next();
        const NarrationState afterNext = rig.narrator->state();
        // Both reports carry the id of the utterance that next() replaced. Were the id not
        // compared, the late end would move the narrator from 1 to 2 and a sentence would go
        // unheard.
        rig.synth->range(0, 3, first);
        rig.synth->finish(first);
        QCOMPARE(rig.narrator->state(), afterNext);
        QCOMPARE(rig.narrator->currentIndex(), 1);
        rig.synth->range(0, 6);
        QCOMPARE(rig.narrator->state().utterance()->spokenRange, (TextRange{0, 6}));

        // A rate change cuts too: the old utterance's end must not skip a sentence.
        const quint64 beforeRate = rig.synth->lastId;
        rig.narrator->setRate(2.0);
        rig.synth->finish(beforeRate);
        QCOMPARE(rig.narrator->currentIndex(), 1);
        QVERIFY(rig.narrator->state().isSpeaking());
    }

    void clampsRangesToUtf16Length()
    {
        NarratorRig rig({segment(QStringLiteral("😀 e\u0301te\u0301"), "0")}); // 8 UTF-16 units, 5 graphemes
        rig.narrator->start(std::nullopt);
        // The second number is a length: 3 + 50 = 53 is cut back to the 8 units of the text, and 8
        // + 0 leaves an empty range at its end.
        rig.synth->range(3, 50);
        QCOMPARE(rig.narrator->state().utterance()->spokenRange, (TextRange{3, 8}));
        rig.synth->range(8, 0);
        QCOMPARE(rig.narrator->state().utterance()->spokenRange, (TextRange{8, 8}));
        const int reports = rig.states.size();
        rig.synth->range(8, 0); // an equal state is not reported twice
        QCOMPARE(rig.states.size(), reports);
    }

    void pauseHoldsTheUtteranceAndResumeContinues()
    {
        NarratorRig rig(sentences({"0", "1"}));
        rig.narrator->start(std::nullopt);
        rig.synth->range(0, 6);
        // A copy, so the comparisons below are with the utterance as it was before the pause, its
        // spoken range of 0 to 6 included.
        const auto utterance = *rig.narrator->state().utterance();
        rig.narrator->pause();
        QCOMPARE(rig.narrator->state(), NarrationState::paused(utterance));
        QVERIFY(rig.synth->paused);
        rig.synth->finish(); // late end while paused
        QCOMPARE(rig.narrator->currentIndex(), 0);
        rig.narrator->setRate(3.0); // paused: applies to the next utterance only
        QCOMPARE(rig.synth->spoken.size(), 1);
        rig.narrator->resume();
        QCOMPARE(rig.narrator->state(), NarrationState::speaking(utterance));
        QCOMPARE(rig.synth->spoken.size(), 1);

        // Without a paused synthesizer the segment is spoken again from its start.
        rig.narrator->pause();
        // Stands for an engine that no longer holds the paused utterance. There is nothing to
        // continue, so resume() speaks the segment anew, and the speed of 3.0 set during the pause
        // now shows as a rate of 450.
        rig.synth->paused = false;
        rig.narrator->resume();
        QCOMPARE(rig.synth->spoken.size(), 2);
        QCOMPARE(rig.synth->spoken.last().rate, 450.0);
        QVERIFY(!rig.narrator->state().utterance()->spokenRange);
    }

    void rateOrVoiceWriteRestartsWhileSpeaking()
    {
        NarratorRig rig(sentences({"0"}));
        rig.narrator->start(std::nullopt);
        rig.narrator->setRate(1.0);
        // While speaking, each write cuts the utterance and speaks the same segment again, which
        // is why the count grows although there is one segment.
        QCOMPARE(rig.synth->spoken.size(), 2);
        rig.narrator->setVoiceIdentifier(QStringLiteral("fr-ca-voice"));
        QCOMPARE(rig.synth->spoken.size(), 3);
        QCOMPARE(rig.synth->spoken.last().voiceIdentifier, QStringLiteral("fr-ca-voice"));
    }

    void nextAndPreviousAtTheEnds()
    {
        NarratorRig rig(sentences({"0", "1"}));
        rig.narrator->start(std::nullopt);
        rig.narrator->previous();
        QCOMPARE(rig.narrator->currentIndex(), 0);
        // With no earlier segment, previous() stays at 0 and speaks it again from the start, hence
        // the second entry.
        QCOMPARE(rig.synth->spoken.size(), 2);
        rig.narrator->next();
        rig.narrator->next();
        QCOMPARE(rig.narrator->state(), NarrationState::finished());
        rig.narrator->stop();
        QCOMPARE(rig.narrator->state(), NarrationState::idle());
    }

    void voiceFallsBackToTheLanguage()
    {
        auto list = sentences({"0", "1"});
        // A segment's own voice is looked at before the narrator's. This one cannot be had, so the
        // voice of the language is used, not "en-voice"; the second segment names none and does
        // get the narrator's.
        list[0].voiceIdentifier = QStringLiteral("missing-voice");
        NarratorRig rig(list, "fr-FR");
        rig.narrator->setVoiceIdentifier(QStringLiteral("en-voice"));
        rig.narrator->start(std::nullopt);
        QCOMPARE(rig.synth->spoken.last().voiceIdentifier, QStringLiteral("fr-voice"));
        rig.synth->finish();
        QCOMPARE(rig.synth->spoken.last().voiceIdentifier, QStringLiteral("en-voice"));
        QCOMPARE(rig.narrator->voices().size(), 3);
        QVERIFY(rig.narrator->voices().last().isEnhanced);
    }

    void textConvenienceNumbersSentences()
    {
        auto narrator = SystemNarrator::fromText("Un. Deux. Trois.", "fr-FR",
                                                 std::make_unique<FakeSpeechSynthesizer>());
        const auto &s = narrator->segments();
        QCOMPARE(s.size(), 3);
        QCOMPARE(s[2].locator, QStringLiteral("2"));
        // Progression is the index over the last index, here 1 / 2. A single sentence has 0 as its
        // last index and gets 0.0 rather than a division by zero.
        QCOMPARE(s[1].progression, 0.5);
        auto single = SystemNarrator::fromText("Seul.", "fr-FR", std::make_unique<FakeSpeechSynthesizer>());
        QCOMPARE(single->segments().first().progression, 0.0);
    }
};
LIRABEL_TEST(SystemNarratorTests);

#include "tst_SystemNarrator.moc"
