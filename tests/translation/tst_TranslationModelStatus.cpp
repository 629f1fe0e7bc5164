/*
 * Checks the path from a pair of languages to the status shown to the user, and the recognition of
 * a text's language. For the status, a fake translator records which pair it was asked about and
 * gives a chosen answer, which queryModelStatus() and its asynchronous variant turn into a
 * TranslationModelStatus with a label and a usable flag. For recognition, sample texts go straight
 * to detectedLanguageCode(). The last test uses the application's real translator and is skipped
 * when that one does not report English to Spanish as installed.
 */
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/translation/LanguageDetection.h"
#include "LirabelUI/translation/TranslationModelStatus.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

class TranslationModelStatusTests : public QObject
{
    Q_OBJECT
private slots:
    void labelsAndUsability_data()
    {
        QTest::addColumn<TranslationModelStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("installed") << TranslationModelStatus::installed
                                   << QString::fromUtf8("Modèle installé \u2014 traduction hors-ligne") << true;
        // A model that still has to be installed counts as usable, so a caller must not take
        // isUsable() to mean that a translation can run right now.
        QTest::newRow("downloadable")
            << TranslationModelStatus::downloadable
            << QString::fromUtf8("Modèle à installer \u2014 ajoute le paquet Apertium de cette paire de langues") << true;
        QTest::newRow("unsupported") << TranslationModelStatus::unsupported
                                     << QStringLiteral("Paire de langues non prise en charge") << false;
        QTest::newRow("same language") << TranslationModelStatus::sameLanguage
                                       << QStringLiteral("Ce passage est déjà dans la langue de traduction.") << false;
        QTest::newRow("unknown") << TranslationModelStatus::unknown << QStringLiteral("Disponibilité inconnue") << false;
    }
    void labelsAndUsability()
    {
        QFETCH(TranslationModelStatus, status);
        QFETCH(QString, text);
        QFETCH(bool, usable);
        // The labels are compared whole, accents and dashes included, so any change of wording has
        // to be made here too.
        QCOMPARE(label(status), text);
        QCOMPARE(isUsable(status), usable);
    }

    void pairAskedAbout_data()
    {
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("asked");
        // Without a source the pair still needs one: English is assumed, unless the target itself
        // is English, in which case French takes its place.
        QTest::newRow("no source, French target") << std::optional<QString>() << "fr" << "en>fr";
        QTest::newRow("no source, English target") << std::optional<QString>() << "en" << "fr>en";
        // The target counts as English whatever its letter case and whether "_" or "-" precedes
        // the region. It is nevertheless passed on exactly as given, "EN_gb" and not "en-GB".
        QTest::newRow("no source, EN_gb target") << std::optional<QString>() << "EN_gb" << "fr>EN_gb";
        QTest::newRow("no source, en-US target") << std::optional<QString>() << "en-US" << "fr>en-US";
        // A source in the target's own language is replaced as if none had been given. "fr-CA" and
        // "fr" share the language part "fr", so the question becomes en>fr; in the next row "en"
        // against "en-GB" becomes fr>en-GB.
        QTest::newRow("regional French against fr") << std::optional<QString>("fr-CA") << "fr" << "en>fr";
        QTest::newRow("English source into English") << std::optional<QString>("en") << "en-GB" << "fr>en-GB";
        QTest::newRow("other source kept") << std::optional<QString>("de") << "fr" << "de>fr";
        QTest::newRow("empty source passed on") << std::optional<QString>("") << "fr" << ">fr";
    }
    void pairAskedAbout()
    {
        QFETCH(std::optional<QString>, source);
        QFETCH(QString, target);
        QFETCH(QString, asked);
        FakeOnDeviceTranslator translator;
        // The returned status is ignored, since the test is about the question put to the
        // translator. Comparing with a list of one also proves that it is asked exactly once.
        queryModelStatus(translator, source, target);
        QCOMPARE(translator.statusQueries(), QStringList{asked});
    }

    void answersMapToStatuses_data()
    {
        QTest::addColumn<LanguageAvailabilityStatus>("answer");
        QTest::addColumn<TranslationModelStatus>("expected");
        QTest::newRow("installed") << LanguageAvailabilityStatus::installed << TranslationModelStatus::installed;
        // The one answer whose name changes on the way: a pair that is supported but not installed
        // is reported as downloadable.
        QTest::newRow("supported") << LanguageAvailabilityStatus::supported << TranslationModelStatus::downloadable;
        QTest::newRow("unsupported") << LanguageAvailabilityStatus::unsupported << TranslationModelStatus::unsupported;
        QTest::newRow("unknown") << LanguageAvailabilityStatus::unknown << TranslationModelStatus::unknown;
    }
    void answersMapToStatuses()
    {
        QFETCH(LanguageAvailabilityStatus, answer);
        QFETCH(TranslationModelStatus, expected);
        // Shared ownership lets the asynchronous query hold the translator for as long as it needs
        // it.
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        translator->setDefaultStatus(answer);
        // result() blocks until the query has finished, so no event loop or waiting is needed
        // here.
        QCOMPARE(queryModelStatusAsync(translator, std::nullopt, "es").result(), expected);
    }
};
LIRABEL_TEST(TranslationModelStatusTests);

class LanguageDetectionTests : public QObject
{
    Q_OBJECT
private slots:
    void recognisesConfidentTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("english") << "The weather was fine, so we walked along the river until the evening came."
                                 << std::optional<QString>("en");
        QTest::newRow("french") << "Il faisait beau, alors nous avons marché le long de la rivière jusqu'au soir."
                                << std::optional<QString>("fr");
        // Script and region are dropped from the result: traditional Chinese gives plain "zh", and
        // Brazilian Portuguese gives "pt".
        QTest::newRow("traditional chinese is zh")
            << QString::fromUtf8("今天天氣很好，我們沿著河邊散步，一直走到晚上才回家吃飯。")
            << std::optional<QString>("zh");
        QTest::newRow("portuguese of brazil is pt")
            << "O tempo estava bom, então caminhamos ao longo do rio até a noite chegar em casa."
            << std::optional<QString>("pt");
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("blanks") << "   \n " << std::optional<QString>();
        // One short word and a number are too little evidence. The expected result is no language
        // at all, not a best guess.
        QTest::newRow("too few words") << "ok 42" << std::optional<QString>();
    }
    void recognisesConfidentTexts()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(detectedLanguageCode(text), expected);
        // Dereferencing is sound here because the comparison above has already left the test if no
        // language was detected.
        if (expected)
            QCOMPARE(detectedLanguageCode(text)->size(), 2);
    }

    void applicationTranslatorRecognisesTheSource()
    {
        auto translator = makeApplicationTranslator();
        if (translator->status("en", "es") != LanguageAvailabilityStatus::installed)
            QSKIP("apertium with the eng-spa pair is not installed");
        // No source language is named, so the translator has to recognise English by itself before
        // it can choose the pair.
        const QString spanish = translator->translate(
            "The weather was fine, so we walked along the river.", QString(), "es", {});
        // The word "río" shows that a translation took place without tying the test to one exact
        // wording; on failure the whole output is printed.
        QVERIFY2(spanish.contains("río"), qPrintable(spanish));
        // Already Spanish: handed back as it is.
        const QString already = QStringLiteral("Hacía buen tiempo, así que caminamos a lo largo del río hasta la noche.");
        QCOMPARE(translator->translate(already, QString(), "es", {}), already);
    }
};
LIRABEL_TEST(LanguageDetectionTests);

#include "tst_TranslationModelStatus.moc"
