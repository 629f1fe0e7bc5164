#include "LirabelPlatform/desktop/UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// xdg-open may run the application in the foreground: past this wait it is
// running, so the address was taken.
constexpr int acceptedAfterMilliseconds = 5000;

class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    void openAsync(const QUrl &url, QObject *context, std::function<void(bool)> done) override
    {
        // Not parented: the process outlives any screen, and deleting a
        // running QProcess would kill the mail program it started.
        auto *process = new QProcess;
        auto answer = std::make_shared<std::function<void(bool)>>(
            [context = QPointer<QObject>(context), done = std::move(done)](bool accepted) {
                if (context)
                    done(accepted);
            });
        auto reply = [answer](bool accepted) {
            if (const auto once = std::exchange(*answer, {}))
                once(accepted);
        };
        QObject::connect(process, &QProcess::finished, process,
            [process, reply](int exitCode, QProcess::ExitStatus status) {
                reply(status == QProcess::NormalExit && exitCode == 0);
                process->deleteLater();
            });
        QObject::connect(
            process, &QProcess::errorOccurred, process, [process, reply, url](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                // No xdg-open here: what Qt can do is all there is.
                reply(QDesktopServices::openUrl(url));
                process->deleteLater();
            });
        QTimer::singleShot(acceptedAfterMilliseconds, process, [reply] { reply(true); });
        process->start(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) });
    }
};

} // namespace

void UrlOpener::openAsync(const QUrl &url, QObject *context, std::function<void(bool)> done)
{
    const bool accepted = open(url);
    if (context)
        done(accepted);
}

std::shared_ptr<UrlOpener> UrlOpener::desktop()
{
    static const auto opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}
