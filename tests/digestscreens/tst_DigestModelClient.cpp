#include "LirabelUI/digests/widgets/DigestModelClient.h"
#include "tests/digests/DigestTestSupport.h"
#include "tests/support/TestRegistry.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>

// The client of the digest screen is made on a worker, once per settings change.
class DigestModelClientTests : public QObject
{
    Q_OBJECT

private slots:
    // The settings changed while the keychain was still read for the old
    // ones: the client made for the old settings, arriving last, is dropped.
    void aClientMadeForOlderSettingsNeverReplacesTheNewest()
    {
        LoopbackModelServer server;
        const std::shared_ptr<const LanguageModel::LLMClient> older = openAIClient(server);
        const std::shared_ptr<const LanguageModel::LLMClient> newest = anthropicClient(server);
        QSemaphore release;
        std::atomic<int> calls = 0;
        std::atomic<bool> olderMade = false;
        DigestModelClient client(nullptr, [&]() -> std::shared_ptr<const LanguageModel::LLMClient> {
            if (++calls == 1) {
                release.acquire();
                olderMade = true;
                return older;
            }
            return newest;
        });
        QSignalSpy made(&client, &DigestModelClient::clientMade);

        client.refresh();
        QTRY_COMPARE(calls.load(), 1);
        client.refresh();
        QTRY_COMPARE(made.count(), 1);
        QCOMPARE(client.client(), newest);

        release.release();
        QTRY_VERIFY(olderMade.load());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(made.count(), 1);
        QCOMPARE(client.client(), newest);
        QVERIFY(client.isChecked());
    }
};

LIRABEL_TEST(DigestModelClientTests);
#include "tst_DigestModelClient.moc"
