#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "tests/narration/FakeNarrator.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The voice settings: sections per language in use, the stored choices,
// and the sample narrator.
class VoiceSettingsTests : public QObject
{
    Q_OBJECT

    struct Fixture {
        TestEnvironment env;
        AppSettings settings { std::make_unique<QSettings>(env.path("d.ini"), QSettings::IniFormat) };
        QList<NarrationVoice> voices { { "fr-a", "Amélie", "fr-FR", false }, { "fr-b", "Bruno", "fr", true },
            { "en-a", "Alex", "en-US", false } };
        QList<FakeNarrator *> narrators;
        QStringList spoken;
        NarrationVoiceSettingsView view { &settings, [this] { return voices; },
            [this](const QString &text, const QString &language) -> std::unique_ptr<Narrator> {
                auto narrator = std::make_unique<FakeNarrator>();
                narrators << narrator.get();
                spoken << language + QLatin1Char(':') + text;
                return narrator;
            } };
        Fixture()
        {
            settings.setNativeLanguage(QStringLiteral("pt-BR"));
            settings.setTranslationLanguage(QStringLiteral("en"));
        }
    };

private slots:
    void sectionsAndSampleButtonsFollowTheVoices()
    {
        Fixture f;
        f.view.reloadVoices();
        QVERIFY(f.view.picker("pt") && f.view.picker("en"));
        QVERIFY(!f.view.sampleButton("pt")->isEnabled()); // no Portuguese voice
        QVERIFY(f.view.sampleButton("en")->isEnabled());
        // French has voices but is not in use: it sits under "Autres langues".
        QVERIFY(f.view.picker("fr"));
        QVERIFY(!f.view.sampleButton("fr"));
        f.settings.setNativeLanguage(QStringLiteral("fr"));
        QStringList labels;
        QComboBox *french = f.view.picker("fr");
        for (int i = 0; i < french->count(); ++i)
            labels << french->itemData(i).toString();
        QCOMPARE(labels, (QStringList { "", "fr-b", "fr-a" })); // system, then enhanced first
    }

    void choosingAVoiceStoresItAndTheSystemVoiceRemovesIt()
    {
        Fixture f;
        f.view.reloadVoices();
        f.view.playSample("en");
        QComboBox *english = f.view.picker("en");
        english->setCurrentIndex(english->findData(QStringLiteral("en-a")));
        emit english->activated(english->currentIndex());
        QTRY_COMPARE(f.settings.voiceIdentifier("en"), QStringLiteral("en-a"));
        QVERIFY(f.narrators.last()->calls.contains(QStringLiteral("stop"))); // the sample is silenced
        english = f.view.picker("en");
        QCOMPARE(english->currentData().toString(), QStringLiteral("en-a"));
        english->setCurrentIndex(0);
        emit english->activated(0);
        QTRY_VERIFY(!f.settings.narrationVoices().contains(QStringLiteral("en")));
    }

    void aStoredVoiceThatIsGoneStaysSelected()
    {
        Fixture f;
        f.settings.setVoiceIdentifier(QStringLiteral("gone"), QStringLiteral("de"));
        f.view.reloadVoices();
        QComboBox *german = f.view.picker("de");
        QVERIFY(german);
        QCOMPARE(german->currentData().toString(), QStringLiteral("gone"));
        QCOMPARE(german->currentText(), QStringLiteral("Voix indisponible — système utilisé"));
    }

    void sampleRestartsWithTheVoiceStoredNow()
    {
        Fixture f;
        f.view.reloadVoices();
        f.view.playSample("en");
        f.settings.setVoiceIdentifier(QStringLiteral("en-a"), QStringLiteral("en"));
        f.view.playSample("en");
        QCOMPARE(f.narrators.size(), 2);
        QVERIFY(f.narrators.first()->calls.contains(QStringLiteral("stop")));
        QCOMPARE(f.narrators.last()->voiceIdentifier(), QStringLiteral("en-a"));
        QCOMPARE(f.spoken.last(), QStringLiteral("en:") + ReadingLanguages::sampleSentence("en"));
        f.view.hide();
        f.view.show();
        f.view.hide(); // leaving the screen silences the sample
        QCOMPARE(f.narrators.last()->calls.count(QStringLiteral("stop")), 1);
    }

    void espeakSpeaksTheSample()
    {
        TestEnvironment env;
        AppSettings settings(std::make_unique<QSettings>(env.path("d.ini"), QSettings::IniFormat));
        settings.setNativeLanguage(QStringLiteral("fr"));
        NarrationVoiceSettingsView view(&settings);
        view.reloadVoices();
        QVERIFY(view.sampleButton("fr")->isEnabled());
        view.sampleButton("fr")->click();
        QVERIFY(view.preview());
        QTRY_VERIFY_WITH_TIMEOUT(view.preview()->state().kind() == NarrationState::Kind::finished, 60000);
    }
};

LIRABEL_TEST(VoiceSettingsTests);
#include "tst_VoiceSettings.moc"
