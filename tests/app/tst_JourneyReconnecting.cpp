#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/CoverProvider.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QtTest>

#include <memory>
#include <vector>

// Connections applied one after another, as a user switching servers or
// libraries does: what a replaced connection held is given back.
class JourneyReconnectingTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void replacedCoverProvidersAreFreed()
    {
        const auto fixture = AppTestSupport::fixtureServers();
        QVERIFY2(fixture, "the calibre-server fixture writes servers.json (run through ctest)");
        AppTestSupport::StartOptions options;
        options.settings = [&fixture](AppSettings *settings) {
            settings->setServerURLText(
                fixture->value("servers").toObject().value("none").toObject().value("url").toString());
        };
        QVERIFY(startApp(std::move(options)));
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
