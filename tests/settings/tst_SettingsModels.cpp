/*
 * Tests the welcome's step order and the voice settings' lists without creating a widget.
 * WelcomeSteps holds a current step and a calibre choice, so its test is one walk in which each
 * check depends on the calls before it. The VoiceChoices functions get their voices and stored
 * choices as arguments, so each of those tests builds its own small input.
 */
#include "LirabelUI/settings/VoiceChoices.h"
#include "LirabelUI/settings/WelcomeSteps.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using Step = WelcomeSteps::Step;

// The welcome's visible steps and the voice settings' lists.
class SettingsModelTests : public QObject
{
    Q_OBJECT

private slots:
    void welcomeStepsFollowTheCalibreChoice()
    {
        WelcomeSteps steps;
        QCOMPARE(steps.count(), 5);
        QCOMPARE(steps.position(), 1);
        QVERIFY(!steps.previousStep());
        steps.setStep(Step::library);
        QCOMPARE(steps.nextStep(), Step::model);
        // Wanting calibre puts one step between library and model: the count goes from 5 to 6,
        // library stays at position 2 and calibre takes 3.
        steps.setWantsCalibre(true);
        QCOMPARE(steps.count(), 6);
        QCOMPARE(steps.position(), 2);
        QCOMPARE(steps.nextStep(), Step::calibre);
        steps.setStep(Step::calibre);
        QCOMPARE(steps.position(), 3);
        steps.setStep(Step::model);
        QCOMPARE(steps.previousStep(), Step::calibre);
        steps.setWantsCalibre(false);
        QCOMPARE(steps.previousStep(), Step::library);
        // A step that is hidden counts as 1 and has no neighbours.
        steps.setStep(Step::calibre);
        QCOMPARE(steps.position(), 1);
        QVERIFY(!steps.nextStep());
        steps.setStep(Step::ready);
        QVERIFY(steps.isLast());
        QCOMPARE(steps.position(), 5);
    }

    void languagesInUse_data()
    {
        QTest::addColumn<QString>("native");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QStringList>("languages");
        QTest::newRow("same primary subtag") << "pt-BR"
                                             << "pt" << QStringList { "pt" };
        // Languages are compared by the part before the hyphen, native first, so pt-BR with pt
        // gives one entry and pt-BR with en gives two.
        QTest::newRow("two languages") << "pt-BR"
                                       << "en" << QStringList { "pt", "en" };
        QTest::newRow("chinese") << "zh-Hans"
                                 << "fr" << QStringList { "zh", "fr" };
    }

    void languagesInUse()
    {
        QFETCH(QString, native);
        QFETCH(QString, translation);
        QFETCH(QStringList, languages);
        QCOMPARE(VoiceChoices::languagesInUse(native, translation), languages);
    }

    void otherLanguagesHoldStoredChoicesAndInstalledVoices()
    {
        const QList<NarrationVoice> voices { { "v-es", "Es", "es-ES", false }, { "v-fr", "Fr", "fr", false },
            { "v-de", "De", "de", false } };
        const QMap<QString, QString> stored { { "it", "gone" }, { "fr", "v-fr" } };
        // Italian stays although its stored voice is not installed, es-ES is listed as es, and
        // French is left out because it is in use.
        QCOMPARE(
            VoiceChoices::otherLanguages(stored, voices, { "fr", "en" }), (QStringList { "de", "es", "it" }));
        QVERIFY(VoiceChoices::otherLanguages({}, { voices.at(1) }, { "fr" }).isEmpty());
    }

    void voicesOfALanguageInOrder()
    {
        const QList<NarrationVoice> voices { { "b", "Zoé", "fr-FR", false }, { "a", "Zoé", "fr-CA", false },
            { "c", "Anne", "fr", false }, { "d", "Yves", "fr", true }, { "e", "Voice 10", "fr", false },
            { "f", "Voice 9", "fr", false }, { "g", "Other", "en", true } };
        QStringList ids;
        for (const NarrationVoice &voice : VoiceChoices::voicesOf("fr-FR", voices))
            ids << voice.id;
        // d leads because its flag is true. The others go by name, with 9 before 10, and the two
        // Zoé voices come out as a, b although the input has b first. g is English and is dropped.
        QCOMPARE(ids, (QStringList { "d", "c", "f", "e", "a", "b" }));
    }

    void pickerShowsAStoredVoiceThatIsGone()
    {
        const QList<NarrationVoice> voices { { "v-de", "De", "de", false } };
        const auto missing = VoiceChoices::pickerChoices("de", QStringLiteral("gone"), voices);
        // The entries are the empty value, the stored identifier without a voice, then v-de. An
        // installed stored identifier adds no entry of its own, which leaves two.
        QCOMPARE(missing.size(), 3);
        QCOMPARE(missing.at(0).value, QString());
        QCOMPARE(missing.at(1).value, QStringLiteral("gone"));
        QVERIFY(!missing.at(1).voice);
        QCOMPARE(missing.at(2).value, QStringLiteral("v-de"));
        QCOMPARE(VoiceChoices::pickerChoices("de", QStringLiteral("v-de"), voices).size(), 2);
        QCOMPARE(VoiceChoices::pickerChoices("it", std::nullopt, voices).size(), 1);
    }
};

LIRABEL_TEST(SettingsModelTests);
#include "tst_SettingsModels.moc"
