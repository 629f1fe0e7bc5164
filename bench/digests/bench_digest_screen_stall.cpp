// The longest GUI-thread stall while the digest screen generates a digest of
// a book in several chunks against a language-model server on 127.0.0.1, the
// client made from the settings and its key in the session's keychain (the
// Secret Service when one runs). Also counts the keychain reads made on the
// GUI thread meanwhile: each can wait for a D-Bus round trip or an unlock.
#include "BenchText.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelPlatform/keychain/LibsecretStore.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "tests/support/LoopbackModelServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

// Times each event the GUI thread dispatches from its event loop; nested
// sends count within their outer event.
class WatchedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_watching)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        --m_depth;
        return handled;
    }
    void watch(bool on) { m_watching = on; }

    double longest = 0;

private:
    int m_depth = 0;
    bool m_watching = false;
};

// The session's secret store, counting the reads made on the GUI thread.
class CountingStore final : public SecretStore
{
public:
    std::optional<QByteArray> lookup(const QString &service, const QString &account) override
    {
        if (QThread::currentThread() == qApp->thread())
            ++guiThreadReads;
        return m_inner.lookup(service, account);
    }
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override
    {
        return m_inner.add(service, account, value);
    }
    qint32 remove(const QString &service, const QString &account) override
    {
        return m_inner.remove(service, account);
    }
    std::optional<QString> describe(qint32 status) const override { return m_inner.describe(status); }

    std::atomic<int> guiThreadReads = 0;

private:
    LibsecretStore m_inner;
};

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    WatchedApplication app(argc, argv);
    QTemporaryDir dir;
    auto secrets = std::make_shared<CountingStore>();
    Keychain::setBackend(secrets);

    LoopbackModelServer server;
    server.setScript([](const LoopbackModelServer::Received &) {
        return LoopbackModelServer::Reply::json(
            200, LoopbackModelServer::openAICompletion(QStringLiteral("Des notes brèves sur ce passage.")));
    });
    AppSettings settings(std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat));
    settings.setLlmBaseURLText(server.baseURL().toString());
    settings.setLlmModel(QStringLiteral("bench"));
    settings.setLlmAPIKey(QStringLiteral("sk-bench"));
    LanguageModel::UsageMeter meter(settings.defaults());
    DigestStore store(dir.filePath("Digests"));
    ReadingLocationStore locations(ServerCapabilities {}, std::nullopt, dir.filePath("Positions"));

    constexpr qint64 bookID = 4242;
    DigestNotesCache().removeAll(bookID);
    // About eight chunks at the screen's budget, then their merges and the script.
    const QString text = benchBook(700'000);
    DigestView view(bookID, QStringLiteral("Banc"), std::nullopt, &settings, &store, &meter, &locations,
        [text](DigestScope) { return QtFuture::makeReadyFuture(text); });
    view.show();
    QElapsedTimer wait;
    wait.start();
    while (!view.modelChecked() && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    int steps = 0;
    QObject::connect(&view, &DigestView::generationEnded, &app, [&] { app.quit(); });
    secrets->guiThreadReads = 0;
    app.watch(true);
    QElapsedTimer total;
    total.start();
    view.generate();
    QTimer::singleShot(300000, &app, [&] { app.exit(2); });
    // Counts the progress lines shown, to be sure the screen went through the chunks.
    QString shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        if (view.progress() && DigestView::progressText(*view.progress()) != shown) {
            shown = DigestView::progressText(*view.progress());
            ++steps;
        }
    });
    sampler.start(1);
    const int status = app.exec();
    app.watch(false);
    const bool done = status == 0 && !view.failure();

    std::printf("digest generated in %.0f ms over %d requests, %d progress lines seen%s\n",
        total.nsecsElapsed() / 1e6, int(server.received().size()), steps,
        done ? "" : qPrintable(QStringLiteral(" (FAILED: %1)").arg(view.failure().value_or("timeout"))));
    const bool stallOk = done && app.longest < 16;
    std::printf("%s longest GUI-thread stall while a digest is generated: %.2f ms (target < 16 ms)\n",
        stallOk ? "PASS" : "FAIL", app.longest);
    const int reads = secrets->guiThreadReads;
    std::printf("%s keychain reads on the GUI thread while a digest is generated: %d (target 0)\n",
        reads == 0 && done ? "PASS" : "FAIL", reads);
    return stallOk && reads == 0 ? 0 : 1;
}
