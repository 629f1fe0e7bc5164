/*
 * Checks three language helpers: names of languages and locales as written in a given language,
 * splitting a locale tag into language and region, and guessing the language of a text. They work
 * on plain strings and share no state, so the suites can run in any order. All three report
 * unusable input with an empty optional rather than a made-up value, and callers have to test for
 * it.
 */
#include "LirabelPlatform/language/LanguageNames.h"
#include "LirabelPlatform/language/LanguageRecognizer.h"
#include "LirabelPlatform/language/LocaleTag.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

class LanguageNamesTests : public QObject
{
    Q_OBJECT
private slots:
    // The first code is the language to name and the second the language to name it in. Names keep
    // the case usual in that language: "anglais" is lower case in French, "French" is not in
    // English.
    void names_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::newRow("english in french") << QStringLiteral("en") << QStringLiteral("fr") << QStringLiteral("anglais");
        QTest::newRow("french in english") << QStringLiteral("fr") << QStringLiteral("en_US") << QStringLiteral("French");
        QTest::newRow("german in itself") << QStringLiteral("de") << QStringLiteral("de") << QStringLiteral("Deutsch");
        // The naming locale may be a full tag, with a hyphen here and an underscore in the row for
        // French.
        QTest::newRow("locale tag as target") << QStringLiteral("ja") << QStringLiteral("pt-PT") << QStringLiteral("japonês");
    }

    void names()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QCOMPARE(LanguageNames::languageName(code, locale), std::optional(name));
    }

    void unknownCodesHaveNoName()
    {
        // An unknown code gives no name; the code itself is not returned in its place.
        QCOMPARE(LanguageNames::languageName(QStringLiteral("qq"), QStringLiteral("fr")), std::nullopt);
        QCOMPARE(LanguageNames::languageName(QString(), QStringLiteral("fr")), std::nullopt);
        // A known region does not help when the language is unknown: no half-made name such as the
        // country alone.
        QCOMPARE(LanguageNames::localeName(QStringLiteral("qq_BR"), QStringLiteral("fr")), std::nullopt);
    }

    void localeNamesCarryTheRegionOrScript()
    {
        const auto brazil = LanguageNames::localeName(QStringLiteral("pt_BR"), QStringLiteral("fr"));
        QVERIFY(brazil);
        // Looks for the parts rather than the whole text, so the test does not depend on how
        // language and region are joined.
        QVERIFY2(brazil->contains(QStringLiteral("portugais")) && brazil->contains(QStringLiteral("Brésil")),
                 qPrintable(*brazil));
        const auto chinese = LanguageNames::localeName(QStringLiteral("zh-Hans"), QStringLiteral("fr"));
        QVERIFY(chinese && chinese->contains(QStringLiteral("chinois")));
    }

    void capitalizeEveryWord()
    {
        // The letter after the opening bracket counts as the start of a word too.
        QCOMPARE(LanguageNames::capitalizeWords(QStringLiteral("portugais (brésil)"), QStringLiteral("fr")),
                 QStringLiteral("Portugais (Brésil)"));
        // Case mapping must work beyond Latin letters; the locale passed in is that of the text.
        QCOMPARE(LanguageNames::capitalizeWords(QStringLiteral("ελληνικά"), QStringLiteral("el")),
                 QStringLiteral("Ελληνικά"));
    }
};
LIRABEL_TEST(LanguageNamesTests);

class LocaleTagTests : public QObject
{
    Q_OBJECT
private slots:
    // Whatever the case and separator of the tag, the language comes out in lower case and the
    // region in upper case, so results can be compared directly.
    void parse_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::newRow("identifier") << QStringLiteral("pt_BR") << QStringLiteral("pt") << QStringLiteral("BR");
        QTest::newRow("lower region") << QStringLiteral("pt-br") << QStringLiteral("pt") << QStringLiteral("BR");
        // The script in the middle is skipped: "Latn" must not be taken for the region, which is
        // "BR".
        QTest::newRow("script") << QStringLiteral("pt-Latn-BR") << QStringLiteral("pt") << QStringLiteral("BR");
        QTest::newRow("upper language") << QStringLiteral("FR") << QStringLiteral("fr") << QString();
        // A script without a region leaves the region empty, as in the row with the language
        // alone.
        QTest::newRow("traditional") << QStringLiteral("zh-Hant") << QStringLiteral("zh") << QString();
    }

    void parse()
    {
        QFETCH(QString, tag);
        QFETCH(QString, language);
        QFETCH(QString, region);
        const auto parsed = LocaleTag::parse(tag);
        QVERIFY(parsed);
        QCOMPARE(parsed->language, language);
        QCOMPARE(parsed->region, region);
    }

    void unreadableTags()
    {
        QCOMPARE(LocaleTag::parse(QString()), std::nullopt);
        // Blanks alone count as no tag, just like an empty string.
        QCOMPARE(LocaleTag::parse(QStringLiteral("   ")), std::nullopt);
    }
};
LIRABEL_TEST(LocaleTagTests);

class LanguageRecognizerTests : public QObject
{
    Q_OBJECT
private slots:
    // A reliable percentage is divided by 100 and kept between 0 and 1: 59 gives 0.59, 140 gives
    // 1.0 and -5 gives 0.0.
    void probabilityMapping_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("reliable");
        QTest::addColumn<double>("probability");
        QTest::newRow("all, reliable") << 100 << true << 1.0;
        QTest::newRow("sixty, reliable") << 60 << true << 0.6;
        QTest::newRow("fifty-nine, reliable") << 59 << true << 0.59;
        // The same 100 percent gives only 0.5 when the detector calls its result unreliable, below
        // the 0.6 that recognisesClearText asks for.
        QTest::newRow("all, unreliable") << 100 << false << 0.5;
        QTest::newRow("out of range") << 140 << true << 1.0;
        QTest::newRow("negative") << -5 << true << 0.0;
    }

    void probabilityMapping()
    {
        QFETCH(int, percent);
        QFETCH(bool, reliable);
        QFETCH(double, probability);
        // For doubles QCOMPARE allows a tiny relative difference, so 0.59 need not match to the
        // last bit.
        QCOMPARE(LanguageRecognizer::probabilityFromScore(percent, reliable), probability);
    }

    // Each sample is a sentence or more, since very short texts give a detector little to go on.
    void recognisesClearText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("french") << QStringLiteral(
            "Longtemps, je me suis couché de bonne heure. Parfois, à peine ma bougie éteinte, mes yeux se "
            "fermaient si vite que je n'avais pas le temps de me dire : je m'endors.")
                                << QStringLiteral("fr");
        QTest::newRow("english") << QStringLiteral(
            "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age "
            "of foolishness, it was the epoch of belief, it was the epoch of incredulity.")
                                 << QStringLiteral("en");
        QTest::newRow("turkish") << QStringLiteral(
            "Bir varmış bir yokmuş, evvel zaman içinde, kalbur saman içinde, develer tellal iken, pireler "
            "berber iken, ben annemin beşiğini tıngır mıngır sallar iken, uzak bir ülkede yaşayan yaşlı bir adam varmış.")
                                 << QStringLiteral("tr");
    }

    void recognisesClearText()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        const auto hypothesis = LanguageRecognizer::dominantLanguage(text);
        // Must come before the two checks below, which read through the optional.
        QVERIFY(hypothesis);
        QCOMPARE(hypothesis->code, code);
        // The message prints the probability reached, so a failure shows how far below the limit
        // it fell.
        QVERIFY2(hypothesis->probability >= 0.6, qPrintable(QString::number(hypothesis->probability)));
    }

    void nothingToRecognise()
    {
        QCOMPARE(LanguageRecognizer::dominantLanguage(QString()), std::nullopt);
        // Digits and punctuation belong to no language, so the result is empty rather than a guess
        // with a low probability.
        QCOMPARE(LanguageRecognizer::dominantLanguage(QStringLiteral("1234 5678 !!")), std::nullopt);
    }
};
LIRABEL_TEST(LanguageRecognizerTests);

#include "tst_LanguagePlatform.moc"
