/*
 * Drives the voice settings screen as a user would: it loads the voices, picks entries, plays
 * samples and hides the screen, then checks the stored choices and what the narrators were asked.
 * Most tests use a fixture whose view gets a changeable voice list and a factory of fake
 * narrators. The factory records each sample's language and text, and each narrator leaves its
 * calls behind when it is destroyed. The last test uses the view's own voices and narrator and
 * waits for real speech to finish.
 */
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "tests/narration/FakeNarrator.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The voice settings: sections per language in use, the stored choices,
// and the sample narrator.
class VoiceSettingsTests : public QObject
{
    Q_OBJECT

    // A fake narrator that leaves what it was asked in a list when it goes.
    class KeptNarrator final : public FakeNarrator
    {
    public:
        KeptNarrator(QList<QStringList> &dropped, qsizetype index)
            : m_dropped(dropped)
            , m_index(index)
        {
        }
        ~KeptNarrator() override
        {
            // The list grows on demand, so narrators may be destroyed in any order and each still
            // lands at its own index.
            if (m_dropped.size() <= m_index)
                m_dropped.resize(m_index + 1);
            m_dropped[m_index] = calls;
        }

    private:
        // A reference to the fixture's list, which must outlive the narrator because the
        // destructor writes to it.
        QList<QStringList> &m_dropped;
        qsizetype m_index;
    };

    // The order of the members matters. The view comes last and is destroyed first, so a narrator
    // it still owns can write to droppedCalls, and the settings outlive the view that points to
    // them.
    struct Fixture {
        TestEnvironment env;
        AppSettings settings { std::make_unique<QSettings>(env.path("d.ini"), QSettings::IniFormat) };
        QList<NarrationVoice> voices { { "fr-a", "Amélie", "fr-FR", false }, { "fr-b", "Bruno", "fr", true },
            { "en-a", "Alex", "en-US", false } };
        // The screen owns its sample narrators and drops one when the next
        // sample starts: what each was asked is kept here beyond its life.
        QList<QPointer<FakeNarrator>> narrators;
        QList<QStringList> droppedCalls;
        QStringList spoken;
        NarrationVoiceSettingsView view { &settings, [this] { return voices; },
            [this](const QString &text, const QString &language) -> std::unique_ptr<Narrator> {
                // The size is read before the narrator is appended, so its index here equals its
                // position in narrators.
                auto narrator = std::make_unique<KeptNarrator>(droppedCalls, narrators.size());
                narrators << narrator.get();
                spoken << language + QLatin1Char(':') + text;
                return narrator;
            } };
        // What the narrator made index-th was asked, alive or not.
        QStringList callsOf(qsizetype index) const
        {
            // The QPointer turns null when the narrator is destroyed, and the answer then comes
            // from the calls it left behind.
            return narrators.at(index) ? narrators.at(index)->calls : droppedCalls.value(index);
        }
        Fixture()
        {
            // The view already exists at this point, so it sees these as changes to its settings.
            // They make pt and en the languages in use.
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
        // A language that is not in use gets a picker but no sample button.
        QVERIFY(!f.view.sampleButton("fr"));
        f.settings.setNativeLanguage(QStringLiteral("fr"));
        QStringList labels;
        // Fetched after the language change, without another reloadVoices(): the change of setting
        // alone must update the sections.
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
        // Changing the index from code does not emit activated, which Qt keeps for a choice made
        // by the user, so the test emits it.
        emit english->activated(english->currentIndex());
        QTRY_COMPARE(f.settings.voiceIdentifier("en"), QStringLiteral("en-a"));
        QVERIFY(f.callsOf(f.narrators.size() - 1).contains(QStringLiteral("stop"))); // the sample is silenced
        // The picker is asked for again instead of trusting the pointer taken before the choice
        // was stored.
        english = f.view.picker("en");
        QCOMPARE(english->currentData().toString(), QStringLiteral("en-a"));
        english->setCurrentIndex(0);
        emit english->activated(0);
        // Choosing the first entry removes the language from the map; it does not store an empty
        // identifier.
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
        // The second sample gets a narrator of its own, built after the voice was stored, while
        // the first one is told to stop.
        QCOMPARE(f.narrators.size(), 2);
        QVERIFY(f.callsOf(0).contains(QStringLiteral("stop")));
        QCOMPARE(f.narrators.last()->voiceIdentifier(), QStringLiteral("en-a"));
        QCOMPARE(f.spoken.last(), QStringLiteral("en:") + ReadingLanguages::sampleSentence("en"));
        f.view.hide();
        f.view.show();
        f.view.hide(); // leaving the screen silences the sample
        // Hiding, showing and hiding again must leave exactly one stop on the second narrator.
        QCOMPARE(f.callsOf(1).count(QStringLiteral("stop")), 1);
    }

    void espeakSpeaksTheSample()
    {
        TestEnvironment env;
        AppSettings settings(std::make_unique<QSettings>(env.path("d.ini"), QSettings::IniFormat));
        settings.setNativeLanguage(QStringLiteral("fr"));
        // With only the settings passed, the view uses its default voices and narrator, so a
        // French voice must be installed where this runs.
        NarrationVoiceSettingsView view(&settings);
        view.reloadVoices();
        QVERIFY(view.sampleButton("fr")->isEnabled());
        view.sampleButton("fr")->click();
        QVERIFY(view.preview());
        // Real speech takes as long as the sentence does, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(view.preview()->state().kind() == NarrationState::Kind::finished, 60000);
    }
};

LIRABEL_TEST(VoiceSettingsTests);
#include "tst_VoiceSettings.moc"
