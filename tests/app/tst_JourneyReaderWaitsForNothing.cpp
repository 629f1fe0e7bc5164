#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelPlatform/power/SleepSignal.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/stats/ReadingClock.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/UnansweredKeyring.h"

#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

bool offersTheWholeBook(TranslationPane *pane)
{
    auto *actions = pane->findChild<QToolButton *>(QStringLiteral("actionsButton"));
    if (!actions || !actions->menu())
        return false;
    for (QAction *action : actions->menu()->actions()) {
        if (action->text() == QStringLiteral("Traduire tout le livre") && action->isVisible())
            return true;
    }
    return false;
}

} // namespace

// The reader never waits on the computer: a keyring that asks the user for
// its password leaves the reader working, and a sleep of the computer is
// not counted as reading time.
class JourneyReaderWaitsForNothingTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<LoopbackModelServer> model;

    ReaderView *openBook(AppTestSupport::StartOptions options = {})
    {
        return startApp(std::move(options))
            ? AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("Veille.pdf")),
                { QStringLiteral("Une page lue avant la veille.") }, QStringLiteral("Veille"))
            : nullptr;
    }

private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        const bool left = leaveHome();
        model.reset();
        QVERIFY(left);
    }

    void bilingualOpensWhileTheKeyringAsksForItsPassword()
    {
        model = std::make_unique<LoopbackModelServer>();
        AppTestSupport::StartOptions options;
        options.settings = [this](AppSettings *settings) {
            settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
            settings->setLlmBaseURLText(model->baseURL().toString());
            settings->setLlmModel(QStringLiteral("test-model"));
        };
        ReaderView *reader = openBook(std::move(options));
        QVERIFY(reader);

        const auto keyring = std::make_shared<UnansweredKeyring>(Keychain::backend());
        Keychain::ScopedBackend locked(keyring);
        QToolButton *bilingual
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Bilingue"));
        QVERIFY(bilingual);
        QTest::mouseClick(bilingual, Qt::LeftButton);
        QVERIFY(reader->showingBilingual());
        QTRY_VERIFY(keyring->reads() > 0);
        QVERIFY2(!keyring->readOnGuiThread(), "the window waited for the keyring");
        TranslationPane *pane = reader->translationPane();
        QVERIFY(pane && pane->isVisible());

        // Once the keyring answers, the language model's run is offered.
        keyring->answer();
        QTRY_VERIFY(offersTheWholeBook(pane));
    }

    void aSleepOfTheComputerIsNotReadingTime()
    {
        ReaderView *reader = openBook();
        QVERIFY(reader);
        QVERIFY(reader->clock());
        QTRY_VERIFY(reader->clock()->isRunning());

        // logind says the computer is about to sleep: the clock stops there,
        // so the time asleep is never credited, however short the sleep.
        app->sleepSignal()->deliver(true);
        QVERIFY(!reader->clock()->isRunning());
        QVERIFY(!reader->clock()->isTicking());
        app->sleepSignal()->deliver(false);
        QVERIFY(!reader->clock()->isRunning());
    }
};

LIRABEL_TEST(JourneyReaderWaitsForNothingTests);
#include "tst_JourneyReaderWaitsForNothing.moc"
