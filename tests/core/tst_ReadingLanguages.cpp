/*
 * Checks how language tags are reduced to the supported list, named for the reader and turned into
 * locales for speech, and how the language of a text is guessed. Qt Test runs initTestCase before
 * the other slots, and the French names and fallbacks expected later rest on the environment it
 * sets. The recogniser is a callable handed in by the test, so FixedRecognizer can give a chosen
 * answer and make the thresholds exact. Only realRecognition passes none and relies on the default
 * one.
 */
#include "LirabelUI/core/ReadingLanguages.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using LanguageRecognizer::Hypothesis;

namespace {
// A recogniser that always answers the same, and remembers what it was given.
struct FixedRecognizer {
    // Empty stands for a text in which nothing was recognised.
    std::optional<Hypothesis> answer;
    // Shared so that the const call operator can write to it, and so that a copy of the recogniser
    // still fills the string the test looks at.
    std::shared_ptr<QString> seen = std::make_shared<QString>();
    std::optional<Hypothesis> operator()(const QString &text) const
    {
        *seen = text;
        return answer;
    }
};
} // namespace

class ReadingLanguagesTests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The interface language decides several fallbacks below.
        qputenv("LANGUAGE", "fr");
        // LC_ALL overrides LANG and the other LC_ variables, so the machine's own settings do not
        // show through.
        qputenv("LC_ALL", "fr_FR.UTF-8");
    }

    // The order is fixed as well as the size: the first, the twentieth and the last code are
    // checked by name.
    void supportedListIsTheTwentyFourInOrder()
    {
        const QStringList &codes = ReadingLanguages::supported();
        QCOMPARE(codes.size(), 24);
        QCOMPARE(codes.first(), QStringLiteral("fr"));
        QCOMPARE(codes.at(19), QStringLiteral("zh-Hans"));
        QCOMPARE(codes.last(), QStringLiteral("pt-BR"));
    }

    // Case and the choice of dash or underscore do not count, and a region is dropped, so en-GB
    // gives en. Brazil is the exception: pt-BR stays apart, even with a script in the middle,
    // while other Portuguese tags give pt. Chinese in any form listed here, Traditional included,
    // gives zh-Hans. A language outside the list and a malformed tag give no value.
    void normalize_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected"); // empty = absent
        QTest::newRow("pt_BR") << QStringLiteral("pt_BR") << QStringLiteral("pt-BR");
        QTest::newRow("pt-br") << QStringLiteral("pt-br") << QStringLiteral("pt-BR");
        QTest::newRow("pt-Latn-BR") << QStringLiteral("pt-Latn-BR") << QStringLiteral("pt-BR");
        QTest::newRow("pt-PT") << QStringLiteral("pt-PT") << QStringLiteral("pt");
        QTest::newRow("pt-AO") << QStringLiteral("pt-AO") << QStringLiteral("pt");
        QTest::newRow("pt") << QStringLiteral("pt") << QStringLiteral("pt");
        QTest::newRow("zh-TW") << QStringLiteral("zh-TW") << QStringLiteral("zh-Hans");
        QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant") << QStringLiteral("zh-Hans");
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("zh-Hans");
        QTest::newRow("zh-Hans exact") << QStringLiteral("zh-Hans") << QStringLiteral("zh-Hans");
        QTest::newRow("en-GB") << QStringLiteral("en-GB") << QStringLiteral("en");
        QTest::newRow("FR") << QStringLiteral("FR") << QStringLiteral("fr");
        QTest::newRow("fr_FR") << QStringLiteral("fr_FR") << QStringLiteral("fr");
        QTest::newRow("tr") << QStringLiteral("tr") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("garbage") << QStringLiteral("!!") << QString();
    }

    void normalize()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        const auto result = ReadingLanguages::normalize(tag);
        QCOMPARE(result.value_or(QString()), expected);
        // Checked apart from the text, because value_or would make a present but empty result look
        // like an absent one.
        QCOMPARE(result.has_value(), !expected.isEmpty());
    }

    // Unlike normalize, this keeps the region a tag already has, so en-GB stays en-GB. A bare
    // language gets a default region (pt gives pt-PT, EN gives en-US), and a language outside the
    // list is handed back instead of dropped.
    void speechLocale_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pt-BR") << QStringLiteral("pt-BR") << QStringLiteral("pt-BR");
        QTest::newRow("en-GB") << QStringLiteral("en-GB") << QStringLiteral("en-GB");
        QTest::newRow("zh-Hans") << QStringLiteral("zh-Hans") << QStringLiteral("zh-CN");
        QTest::newRow("pt") << QStringLiteral("pt") << QStringLiteral("pt-PT");
        QTest::newRow("EN") << QStringLiteral("EN") << QStringLiteral("en-US");
        QTest::newRow("tr") << QStringLiteral("tr") << QStringLiteral("tr");
        QTest::newRow("empty") << QString() << QString();
    }

    void speechLocale()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(ReadingLanguages::speechLocale(tag), expected);
    }

    void shortCodeAndSameLanguage()
    {
        QCOMPARE(ReadingLanguages::shortCode(QStringLiteral("pt-BR")), QStringLiteral("PT-BR"));
        // Only the supported spelling with a dash keeps its region; with an underscore the
        // language alone remains.
        QCOMPARE(ReadingLanguages::shortCode(QStringLiteral("pt_BR")), QStringLiteral("PT"));
        QCOMPARE(ReadingLanguages::shortCode(QStringLiteral("zh-Hans")), QStringLiteral("ZH"));
        QCOMPARE(ReadingLanguages::shortCode(QString()), QString());
        QVERIFY(ReadingLanguages::sameLanguage(QStringLiteral("en-US"), QStringLiteral("EN")));
        // Blanks around the tag, its case and its region are ignored: " fr_CA " is compared as fr.
        QVERIFY(ReadingLanguages::sameLanguage(QStringLiteral(" fr_CA "), QStringLiteral("fr")));
        // Two missing languages are not the same language, so an unknown one never matches
        // another.
        QVERIFY(!ReadingLanguages::sameLanguage(QString(), QString()));
        QVERIFY(!ReadingLanguages::sameLanguage(QStringLiteral("pt"), QStringLiteral("es")));
    }

    void sampleSentences()
    {
        // Both Portuguese share one sentence, whereas a language without a sentence of its own,
        // like tr below, gets just the application's name.
        QCOMPARE(ReadingLanguages::sampleSentence(QStringLiteral("pt-BR")),
                 ReadingLanguages::sampleSentence(QStringLiteral("pt")));
        QCOMPARE(ReadingLanguages::sampleSentence(QStringLiteral("zh-Hans")), QStringLiteral("这是中文朗读语音的示例。"));
        QCOMPARE(ReadingLanguages::sampleSentence(QStringLiteral("tr")), QStringLiteral("Lirabel."));
    }

    void namesInTheFrenchInterface()
    {
        QCOMPARE(ReadingLanguages::displayName(QStringLiteral("en")), QStringLiteral("Anglais"));
        // A locale given by the caller takes the place of the interface language.
        QCOMPARE(ReadingLanguages::displayName(QStringLiteral("de"), QLocale(QStringLiteral("en_US"))),
                 QStringLiteral("German"));
        QCOMPARE(ReadingLanguages::nativeName(QStringLiteral("de")), QStringLiteral("Deutsch"));
        // The French name and the native name are the same word here, so it is shown once; English
        // below shows both, joined by a dash.
        QCOMPARE(ReadingLanguages::pickerLabel(QStringLiteral("fr")), QStringLiteral("Français"));
        QCOMPARE(ReadingLanguages::pickerLabel(QStringLiteral("en")), QStringLiteral("Anglais — English"));
        const QString brazil = ReadingLanguages::pickerLabel(QStringLiteral("pt-BR"));
        // Only the beginning and the separator are checked; the exact wording of the native half
        // is left open.
        QVERIFY2(brazil.contains(QStringLiteral(" — ")) && brazil.startsWith(QStringLiteral("Portugais")),
                 qPrintable(brazil));
        // A code without a known name is shown itself, with a capital.
        QCOMPARE(ReadingLanguages::displayName(QStringLiteral("qq")), QStringLiteral("Qq"));
        // French writes a name as a sentence: one capital, not one per word.
        QCOMPARE(
            ReadingLanguages::displayName(QStringLiteral("zh-Hans")), QStringLiteral("Chinois (simplifié)"));
        QCOMPARE(
            ReadingLanguages::displayName(QStringLiteral("pt-BR")), QStringLiteral("Portugais (Brésil)"));
        QCOMPARE(ReadingLanguages::nativeName(QStringLiteral("el")), QStringLiteral("Ελληνικά"));
    }

    // Meant to be told apart from displayName: the name starts in lower case, simplified Chinese
    // has no brackets of its own, and the code follows as it was given. An unknown code therefore
    // appears twice.
    void labelWithCode()
    {
        QCOMPARE(ReadingLanguages::labelWithCode(QStringLiteral("en")), QStringLiteral("anglais (en)"));
        QCOMPARE(ReadingLanguages::labelWithCode(QStringLiteral("zh-Hans")), QStringLiteral("chinois simplifié (zh-Hans)"));
        QCOMPARE(ReadingLanguages::labelWithCode(QStringLiteral("qq")), QStringLiteral("qq (qq)"));
        QVERIFY(ReadingLanguages::labelWithCode(QStringLiteral("pt-BR")).endsWith(QStringLiteral(" (pt-BR)")));
    }

    void detectionThreshold_data()
    {
        QTest::addColumn<double>("probability");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // The minimum itself is enough: 0.6 passes and 0.59 in the next row does not.
        QTest::newRow("exactly the minimum") << 0.6 << QStringLiteral("de") << QStringLiteral("de");
        QTest::newRow("below") << 0.59 << QStringLiteral("de") << QString();
        QTest::newRow("normalised") << 0.9 << QStringLiteral("zh-Hant") << QStringLiteral("zh-Hans");
        // Recognised surely but not supported: the code comes back unchanged rather than as
        // absent, unlike what normalize does with tr.
        QTest::newRow("outside the list") << 0.9 << QStringLiteral("tr") << QStringLiteral("tr");
    }

    void detectionThreshold()
    {
        QFETCH(double, probability);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // The text does not matter, since the fixed recogniser answers the same to anything.
        const auto found = ReadingLanguages::detectLanguage(
            QStringLiteral("text"), 0.6, FixedRecognizer{Hypothesis{code, probability}});
        QCOMPARE(found.value_or(QString()), expected);
    }

    void realRecognition()
    {
        const QString text = QStringLiteral("Der schnelle braune Fuchs springt über den faulen Hund, und die Katze "
                                            "schläft ruhig auf dem warmen Sofa im Wohnzimmer des alten Hauses.");
        QCOMPARE(ReadingLanguages::detectLanguage(text, 0.6), std::optional(QStringLiteral("de")));
        // With a minimum of 0.0 no probability is too low, so the missing answer comes from the
        // empty text alone.
        QCOMPARE(ReadingLanguages::detectLanguage(QString(), 0.0), std::nullopt);
    }

    // The declared language comes first, then the recognised one, then the interface language. The
    // rows with a declared language also offer a confident Italian, to show that it is not used
    // when the declaration is good.
    void narrationLocale_data()
    {
        QTest::addColumn<std::optional<QString>>("declared");
        QTest::addColumn<std::optional<Hypothesis>>("recognised");
        QTest::addColumn<QString>("expected");
        const std::optional<Hypothesis> italian = Hypothesis{QStringLiteral("it"), 0.95};
        QTest::newRow("declared with blanks") << std::optional(QStringLiteral("  en \n")) << italian << QStringLiteral("en");
        // Blanks are trimmed but the tag is not normalised: the underscore stays.
        QTest::newRow("declared kept as is") << std::optional(QStringLiteral("pt_BR")) << italian << QStringLiteral("pt_BR");
        // "und" is the standard code for an undetermined language, so it counts as no declaration,
        // in capitals too. Italian then gains its region and becomes it-IT.
        QTest::newRow("declared UND") << std::optional(QStringLiteral("UND")) << italian << QStringLiteral("it-IT");
        QTest::newRow("declared empty") << std::optional(QStringLiteral(" ")) << italian << QStringLiteral("it-IT");
        QTest::newRow("none declared") << std::optional<QString>() << italian << QStringLiteral("it-IT");
        // 0.4 is too unsure to be used while 0.95 in the rows above is enough, so the French
        // interface decides.
        QTest::newRow("unsure") << std::optional<QString>() << std::optional(Hypothesis{QStringLiteral("it"), 0.4})
                                << QStringLiteral("fr-FR");
        QTest::newRow("nothing recognised") << std::optional<QString>() << std::optional<Hypothesis>()
                                            << QStringLiteral("fr-FR");
    }

    void narrationLocale()
    {
        QFETCH(std::optional<QString>, declared);
        QFETCH(std::optional<Hypothesis>, recognised);
        QFETCH(QString, expected);
        QCOMPARE(ReadingLanguages::narrationLocale(declared, {QStringLiteral("a")}, FixedRecognizer{recognised}),
                 expected);
    }

    void narrationLooksAtTheFirstFortySamples()
    {
        // The samples are numbered, s0 to s49, so the text received shows exactly which were taken
        // and in what order.
        QStringList samples;
        for (int i = 0; i < 50; ++i)
            samples << QStringLiteral("s%1").arg(i);
        FixedRecognizer recognizer{std::nullopt};
        // The locale returned is of no interest here; the call is made for the text it leaves in
        // the recogniser.
        ReadingLanguages::narrationLocale(std::nullopt, samples, recognizer);
        // Expects s0 to s39, joined by single spaces; s40 and the nine after it must not appear.
        QCOMPARE(*recognizer.seen, samples.mid(0, 40).join(QLatin1Char(' ')));
    }
};
LIRABEL_TEST(ReadingLanguagesTests);

#include "tst_ReadingLanguages.moc"
