/*
 * Checks how a digest script becomes narration: digestNarrationSegments() cuts the text into
 * sentences and, for a conversation, gives each one the voice of its speaker. conversationVoices()
 * picks the pair of voices from those on offer, and positionFormat() gives the name tied to a
 * plan. The tests pass plain values in and compare the results, with no speech engine involved.
 */
#include "DigestTestSupport.h"
#include "LirabelUI/digests/DigestNarration.h"
#include "tests/support/TestRegistry.h"

using namespace DigestNarration;

namespace {

const std::optional<QString> voiceA = QStringLiteral("va");
const std::optional<QString> voiceB = QStringLiteral("vb");

// Keeps only text and voice, so that a whole list can be compared at once; locator, progression
// and the unset fields are checked separately.
QList<std::pair<QString, std::optional<QString>>> spoken(const QList<NarrationSegment> &segments)
{
    QList<std::pair<QString, std::optional<QString>>> result;
    for (const NarrationSegment &segment : segments)
        result.append({ segment.text, segment.voiceIdentifier });
    return result;
}

NarrationVoice voice(const QString &id, const QString &name, const QString &language, bool enhanced = false)
{
    return NarrationVoice { id, name, language, enhanced };
}

} // namespace

class DigestNarrationTests : public QObject
{
    Q_OBJECT

private slots:
    void conversationLinesGetTheirSpeakersVoice()
    {
        const DigestScript script = makeScript(1, plan(DigestFormat::conversation),
            QStringLiteral("A: Bonjour à tous. Voici le livre.\nB: Merci de m'accueillir."));
        // The first line holds two sentences and gives two segments, both in voice A. Prefixes
        // choose the voice and are not spoken.
        const QList<NarrationSegment> segments = digestNarrationSegments(voiceA, voiceB, script);
        QCOMPARE(segments.size(), 3);
        QCOMPARE(spoken(segments),
            (QList<std::pair<QString, std::optional<QString>>> {
                { QStringLiteral("Bonjour à tous."), voiceA }, { QStringLiteral("Voici le livre."), voiceA },
                { QStringLiteral("Merci de m'accueillir."), voiceB } }));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(segments[i].locator, QStringLiteral("digest-%1").arg(i));
            // Progression runs from 0 for the first segment to 1 for the last: three segments give
            // 0, 0.5 and 1.
            QCOMPARE(segments[i].progression, i * 0.5);
            QVERIFY(!segments[i].sourceRange && !segments[i].audioURL && !segments[i].duration
                && !segments[i].audioStart);
        }
    }

    void linesWithoutASpeakerKeepTheCurrentVoice()
    {
        // Speech starts in voice A. A bare B: yields no segment but still switches the voice, and
        // blank lines do not switch it back. Only a capital A or B directly followed by a colon
        // counts, with or without a space after it; a:, A : and C: are read out as text in the
        // current voice.
        const DigestScript script = makeScript(1, plan(DigestFormat::conversation),
            QStringLiteral(
                "Avant tout.\nB:\n\n   \nSuite de B.\na: minuscule.\nA : espacé.\nA:Collé\nC: autre."));
        QCOMPARE(spoken(digestNarrationSegments(voiceA, voiceB, script)),
            (QList<std::pair<QString, std::optional<QString>>> { { QStringLiteral("Avant tout."), voiceA },
                { QStringLiteral("Suite de B."), voiceB }, { QStringLiteral("a: minuscule."), voiceB },
                { QStringLiteral("A : espacé."), voiceB }, { QStringLiteral("Collé"), voiceA },
                { QStringLiteral("C: autre."), voiceA } }));
    }

    void otherFormatsHaveNoVoicesAndKeepPrefixes()
    {
        const DigestScript script
            = makeScript(1, plan(DigestFormat::chapter), QStringLiteral("A: Une phrase.\nB: Une autre."));
        const auto segments = digestNarrationSegments(voiceA, voiceB, script);
        QCOMPARE(spoken(segments),
            (QList<std::pair<QString, std::optional<QString>>> {
                { QStringLiteral("A: Une phrase."), std::nullopt },
                { QStringLiteral("B: Une autre."), std::nullopt } }));
        // With one segment there is no distance between first and last to divide by, so the
        // progression must be 0. A script of white space gives no segments at all.
        const auto single = digestNarrationSegments(
            voiceA, voiceB, makeScript(1, plan(DigestFormat::flash), QStringLiteral("Seule.")));
        QCOMPARE(single.size(), 1);
        QCOMPARE(single[0].progression, 0.0);
        QVERIFY(digestNarrationSegments(
            voiceA, voiceB, makeScript(1, plan(DigestFormat::flash), QStringLiteral(" \n")))
                    .isEmpty());
    }

    void voicePairs()
    {
        // The list is deliberately out of order. As plain text Voix 10 would come before Voix 2,
        // so expecting fr2 as the second voice proves the numeric comparison. The three French
        // voices also differ in region and separator, and all match fr.
        const QList<NarrationVoice> voices { voice(QStringLiteral("en1"), QStringLiteral("Anna"),
                                                 QStringLiteral("en-US")),
            voice(QStringLiteral("fr10"), QStringLiteral("Voix 10"), QStringLiteral("fr-FR")),
            voice(QStringLiteral("fr2"), QStringLiteral("Voix 2"), QStringLiteral("fr-CA")),
            voice(QStringLiteral("frE"), QStringLiteral("Zoé"), QStringLiteral("fr_FR"), true) };
        using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
        // Enhanced first, then names with numbers compared as numbers.
        QCOMPARE(conversationVoices(QStringLiteral("fr"), std::nullopt, voices),
            (Pair { QStringLiteral("frE"), QStringLiteral("fr2") }));
        // A preferred voice that speaks the language takes the first place, and the best of the
        // others takes the second.
        QCOMPARE(conversationVoices(QStringLiteral("fr"), QStringLiteral("fr10"), voices),
            (Pair { QStringLiteral("fr10"), QStringLiteral("frE") }));
        // A preferred voice of another language is ignored.
        QCOMPARE(conversationVoices(QStringLiteral("fr"), QStringLiteral("en1"), voices),
            (Pair { QStringLiteral("frE"), QStringLiteral("fr2") }));
        // Only the base language has to match, so en-GB accepts an en-US voice. A lone voice
        // serves both speakers; with none, both places stay empty.
        QCOMPARE(conversationVoices(QStringLiteral("en-GB"), std::nullopt, voices),
            (Pair { QStringLiteral("en1"), QStringLiteral("en1") }));
        QCOMPARE(conversationVoices(QStringLiteral("de"), std::nullopt, voices),
            (Pair { std::nullopt, std::nullopt }));
    }

    void positionFormatNamesThePlan()
    {
        QCOMPARE(positionFormat(plan(DigestFormat::bookInTwenty)),
            QStringLiteral("digest-wholeBook-bookInTwenty-faithful"));
    }
};

LIRABEL_TEST(DigestNarrationTests);
#include "tst_DigestNarration.moc"
