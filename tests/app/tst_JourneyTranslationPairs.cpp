#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int engineTimeout = 30000;

// A French passage in an English book.
const QString passage = QStringLiteral(
    "Le vieux marin descendait lentement vers le port, où les bateaux attendaient la marée.");

// What the panel shows under root: its visible labels, one a line.
QString shownIn(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace

// Translating with the Apertium pairs the computer has, the real Apertium
// over a data folder of the journey's own (its modes links to the installed
// ones), so that a pair can be installed while Lirabel runs: the notice of a
// missing pair names the languages the translation itself goes between, and
// a pair installed meanwhile serves the next translation asked for.
class JourneyTranslationPairsTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QByteArray m_dataFolder;
    bool m_hadDataFolder = false;

    QString modes() const { return env->path(QStringLiteral("apertium/modes")); }

    // Installs a pair, as its Debian package does: its mode file in the folder Apertium lists.
    bool install(const QString &mode) const
    {
        return QFile::link(QStringLiteral("/usr/share/apertium/modes/") + mode + QStringLiteral(".mode"),
            modes() + QLatin1Char('/') + mode + QStringLiteral(".mode"));
    }

    // The book open in the reader, translating into language.
    ReaderView *openBook(const QString &language)
    {
        AppTestSupport::StartOptions options;
        options.settings = [language](AppSettings *settings) { settings->setTranslationLanguage(language); };
        if (!startApp(std::move(options)))
            return nullptr;
        return AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("port.pdf")),
            { passage + QStringLiteral("\nThe boats were already out at sea.") },
            QStringLiteral("The Harbour"));
    }

private slots:
    void init()
    {
        enterHome();
        m_hadDataFolder = qEnvironmentVariableIsSet("APERTIUM_DATADIR");
        m_dataFolder = qgetenv("APERTIUM_DATADIR");
        QVERIFY(QDir().mkpath(modes()));
        qputenv("APERTIUM_DATADIR", env->path(QStringLiteral("apertium")).toUtf8());
    }
    void cleanup()
    {
        const bool left = leaveHome();
        if (m_hadDataFolder)
            qputenv("APERTIUM_DATADIR", m_dataFolder);
        else
            qunsetenv("APERTIUM_DATADIR");
        QVERIFY(left);
    }

    // The passage is French, the book English, the panel German: no pair
    // links French and German, and the notice says so, not that English
    // and German are unlinked.
    void theMissingPairIsNamedFromThePassage()
    {
        for (const QString &mode : { QStringLiteral("eng-spa"), QStringLiteral("spa-eng"),
                 QStringLiteral("fr-es"), QStringLiteral("es-fr") })
            QVERIFY(install(mode));
        ReaderView *reader = openBook(QStringLiteral("de"));
        QVERIFY(reader);
        TranslationPanel *panel = AppTestSupport::translatePassage(reader, passage);
        QVERIFY(panel);
        QTRY_VERIFY2_WITH_TIMEOUT(shownIn(panel).contains(QStringLiteral("indisponible")),
            qPrintable(shownIn(panel)), engineTimeout);
        QVERIFY2(
            shownIn(panel).contains(QStringLiteral("(français → allemand)")), qPrintable(shownIn(panel)));
        QVERIFY2(!shownIn(panel).contains(QStringLiteral("anglais")), qPrintable(shownIn(panel)));
    }

    // French into English needs Spanish into English beside French into
    // Spanish: missing at first, then installed while the reader is open;
    // the next translation asked for comes, no restart.
    void aPairInstalledMeanwhileServesTheNextTranslation()
    {
        QVERIFY(install(QStringLiteral("fr-es")));
        QVERIFY(install(QStringLiteral("es-fr")));
        ReaderView *reader = openBook(QStringLiteral("en"));
        QVERIFY(reader);
        TranslationPanel *panel = AppTestSupport::translatePassage(reader, passage);
        QVERIFY(panel);
        QTRY_VERIFY2_WITH_TIMEOUT(shownIn(panel).contains(QStringLiteral("apertium-eng-spa")),
            qPrintable(shownIn(panel)), engineTimeout);
        panel->close();
        QTRY_VERIFY(!AppTestSupport::visibleDialog<TranslationPanel>());

        QVERIFY(install(QStringLiteral("spa-eng")));
        QVERIFY(install(QStringLiteral("eng-spa")));
        panel = AppTestSupport::translatePassage(reader, passage);
        QVERIFY(panel);
        auto *keep = panel->findChild<QPushButton *>(QStringLiteral("addButton"));
        QVERIFY(keep);
        QTRY_VERIFY2_WITH_TIMEOUT(keep->isVisible(), qPrintable(shownIn(panel)), engineTimeout);
        QVERIFY2(shownIn(panel).contains(QStringLiteral("port"))
                && !shownIn(panel).contains(QStringLiteral("indisponible")),
            qPrintable(shownIn(panel)));
    }
};
LIRABEL_TEST(JourneyTranslationPairsTests);

#include "tst_JourneyTranslationPairs.moc"
