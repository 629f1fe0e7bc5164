#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace LanguageModel {
class LLMClient;
}
class AppSettings;

// The language-model client a digest is written with, made again whenever
// the language-model settings change. Making it reads the keychain, which
// may wait on D-Bus or an unlock prompt, so it is made on a worker; only the
// client made last counts, since the settings may change meanwhile.
class DigestModelClient : public QObject
{
    Q_OBJECT

public:
    // Makes the client; none when none is configured. Runs on a worker.
    using Factory = std::function<std::shared_ptr<const LanguageModel::LLMClient>()>;

    // makeClient defaults to the settings' client. Nothing is made before refresh().
    DigestModelClient(AppSettings *settings, Factory makeClient, QObject *parent = nullptr);

    // The client made last; none while none is made or none is configured.
    std::shared_ptr<const LanguageModel::LLMClient> client() const { return m_client; }
    // True once a client has been made (or found missing).
    bool isChecked() const { return m_checked; }

    // Makes the client anew on a worker.
    void refresh();

signals:
    // A client was made (or found missing) for the newest settings.
    void clientMade();

private:
    Factory maker() const;

    QPointer<AppSettings> m_settings;
    Factory m_makeClient;
    std::shared_ptr<const LanguageModel::LLMClient> m_client;
    bool m_checked = false;
    int m_generation = 0;
};
