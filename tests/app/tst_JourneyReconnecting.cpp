#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/CoverProvider.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

// Connections applied one after another, as a user switching servers or
// libraries does: what a replaced connection held is given back.
class JourneyReconnectingTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LirabelApplication> app;
    std::unique_ptr<MainWindow> window;
    QByteArray home;

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        home = qgetenv("HOME");
        qputenv("HOME", env->root().toUtf8());
    }
    void cleanup()
    {
        window.reset();
        app.reset();
        QVERIFY(drainWorkers());
        qputenv("HOME", home);
        env.reset();
    }

    void replacedCoverProvidersAreFreed()
    {
        const auto fixture = AppTestSupport::fixtureServers();
        QVERIFY2(fixture, "the calibre-server fixture writes servers.json (run through ctest)");
        app = std::make_unique<LirabelApplication>(
            std::make_unique<QSettings>(env->path("defaults.ini"), QSettings::IniFormat));
        app->settings()->setHasCompletedWelcome(true);
        app->settings()->setServerURLText(
            fixture->value("servers").toObject().value("none").toObject().value("url").toString());
        MainWindow::Options options;
        options.opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return true; });
        options.checkForUpdates = false;
        window = std::make_unique<MainWindow>(app.get(), options);
        QSignalSpy started(window.get(), &MainWindow::startupFinished);
        window->show();
        QVERIFY(started.count() > 0 || started.wait(60000));
        QVERIFY(app->connection()->client());

        std::vector<std::weak_ptr<CoverProvider>> replaced;
        for (int change = 0; change < 5; ++change) {
            replaced.push_back(app->covers());
            app->applyConnection();
        }
        QVERIFY(drainWorkers());
        // The window shows the newest provider; no screen holds an older one.
        for (const auto &provider : replaced)
            QVERIFY(provider.expired());
        QVERIFY(app->covers());
    }
};

LIRABEL_TEST(JourneyReconnectingTests);
#include "tst_JourneyReconnecting.moc"
