// The longest GUI-thread stall while a user types the server address, the
// user name and the language-model address of the settings form, one key
// every 30 ms, over a keychain that answers in 20 ms as the Secret Service
// over D-Bus may (target: < 16 ms).
#include "bench/BenchReport.h"

#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/settings/widgets/ConnectionView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// A keychain as slow as one reached over D-Bus.
class SlowSecretStore final : public SecretStore
{
public:
    std::optional<QByteArray> lookup(const QString &service, const QString &account) override
    {
        QThread::msleep(20);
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

private:
    FakeSecretStore m_inner;
};

// Runs the event loop for ms milliseconds.
void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// One key press and release, as the keyboard delivers them.
void typeKey(QWidget *target, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &release);
}

QLineEdit *field(const QWidget *root, const QString &accessibleName)
{
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (edit->accessibleName() == accessibleName)
            return edit;
    }
    return nullptr;
}

// Types text key by key; returns the longest time one key, or the events
// handled before the next one, kept the GUI thread busy.
double typeAndTimeLongestStall(QLineEdit *edit, const QString &text)
{
    double longest = 0;
    QElapsedTimer pace;
    for (const QChar c : text) {
        pace.start();
        QElapsedTimer stall;
        stall.start();
        typeKey(edit, c);
        longest = std::max(longest, stall.nsecsElapsed() / 1e6);
        // Between keys the event loop runs what arrived: timers, answers.
        while (pace.elapsed() < 30) {
            stall.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, stall.nsecsElapsed() / 1e6);
            QThread::usleep(500);
        }
    }
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    Keychain::ScopedBackend backend(std::make_shared<SlowSecretStore>());
    AppSettings settings(std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat));
    settings.setUsername(QStringLiteral("alice"));
    ConnectionStore connection(&settings, [] { return nullptr; });
    ConnectionView form(&settings, &connection, nullptr,
        std::make_shared<FunctionUrlOpener>([](const QUrl &) { return false; }));
    form.resize(760, 720);
    form.show();
    pump(200);

    const struct {
        const char *name;
        const char *field;
        const char *text;
    } typed[] = {
        { "server address", "Adresse du serveur", "http://bibliotheque.local:8080" },
        { "user name", "Utilisateur", "lectrice" },
        { "language-model address", "Adresse du modèle", "http://modele.local:1234/v1" },
    };
    double longest = 0;
    for (const auto &entry : typed) {
        QLineEdit *edit = field(&form, QString::fromUtf8(entry.field));
        if (!edit) {
            BenchReport::line("settings typing", std::string("no field ") + entry.field, "a field", false);
            return 1;
        }
        edit->setFocus();
        edit->clear();
        const double stall = typeAndTimeLongestStall(edit, QString::fromUtf8(entry.text));
        std::printf("typing the %s: longest GUI-thread stall %.2f ms\n", entry.name, stall);
        longest = std::max(longest, stall);
    }
    pump(500);
    return BenchReport::line("longest GUI-thread stall while typing in the settings' address fields",
               BenchReport::number(longest, 2, "ms"), "< 16 ms", longest < 16)
        ? 0
        : 1;
}
