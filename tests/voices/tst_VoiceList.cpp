#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Where espeak-ng reads its data, as the installed command reports it.
QString systemDataFolder()
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), { QStringLiteral("--version") });
    if (!espeak.waitForFinished(10000))
        return {};
    static const QRegularExpression dataAt(QStringLiteral("Data at: (\\S+)"));
    return dataAt.match(QString::fromUtf8(espeak.readAllStandardOutput())).captured(1);
}

// A data folder whose entries link to the system's, with a "lang" folder of
// our own (its entries linked too) where a voice can be added.
bool linkDataFolder(const QString &from, const QString &to)
{
    const QDir source(from);
    if (!source.exists() || !QDir().mkpath(to + QStringLiteral("/lang")))
        return false;
    for (const QString &entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == QStringLiteral("lang"))
            continue;
        if (!QFile::link(source.filePath(entry), to + QLatin1Char('/') + entry))
            return false;
    }
    const QDir languages(source.filePath(QStringLiteral("lang")));
    for (const QString &entry : languages.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!QFile::link(languages.filePath(entry), to + QStringLiteral("/lang/") + entry))
            return false;
    }
    return true;
}

QStringList entriesOf(const QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; combo && i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

} // namespace

class VoiceListTests : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    QString languagesFolder() const { return m_data.filePath(QStringLiteral("espeak-ng-data/lang")); }

    // Waits until the engine has listed its voices again.
    static void awaitRelisting(QObject *context)
    {
        bool done = false;
        SystemNarrator::refreshAvailableVoices(context, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    }

private slots:
    void initTestCase()
    {
        const QString system = systemDataFolder();
        QVERIFY2(!system.isEmpty(), "espeak-ng reports its data folder");
        QVERIFY(linkDataFolder(system, m_data.filePath(QStringLiteral("espeak-ng-data"))));
        // Read when the engine starts, which no test has made it do yet.
        qputenv("ESPEAK_DATA_PATH", m_data.path().toUtf8());
    }

    // espeak-ng names its voices after their language in English; the user
    // reads the French name of that language.
    void voicesReadInFrench()
    {
        const QList<NarrationVoice> voices = SystemNarrator::availableVoices();
        const auto belgian = std::find_if(
            voices.begin(), voices.end(), [](const NarrationVoice &v) { return v.language == "fr-BE"; });
        QVERIFY(belgian != voices.end());
        QCOMPARE(belgian->label(), QStringLiteral("Français (Belgique)"));
        for (const NarrationVoice &voice : voices) {
            QVERIFY2(!voice.name.startsWith(QStringLiteral("French")) && !voice.name.startsWith("English"),
                qPrintable(voice.name));
        }
    }

    // A voice installed while Lirabel runs shows once the page is shown again.
    void voicePageListsAVoiceInstalledSinceItWasLastShown()
    {
        TestEnvironment env;
        AppSettings settings(std::make_unique<QSettings>(env.path("d.ini"), QSettings::IniFormat));
        settings.setNativeLanguage(QStringLiteral("fr"));
        NarrationVoiceSettingsView view(&settings);
        view.show();
        awaitRelisting(&view);
        QTRY_VERIFY(view.picker(QStringLiteral("fr")));
        const auto hasNewVoice = [&] {
            return entriesOf(view.picker(QStringLiteral("fr"))).filter(QStringLiteral("Essai Lirabel")).size() == 1;
        };
        QVERIFY(!hasNewVoice());

        writeTestFile(languagesFolder() + QStringLiteral("/x-lirabel"), "name Essai Lirabel\nlanguage fr\n");
        view.hide();
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(hasNewVoice(), 30000);
    }
};

LIRABEL_TEST(VoiceListTests);
#include "tst_VoiceList.moc"
