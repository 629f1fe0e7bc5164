/*
 * Reads, replaces and deletes text secrets through one process-wide store, created on first use
 * unless another was set. Operations fetch the store with backend() and call it once the mutex is
 * released, so the lock covers the pointer, not the store's own work. The shared pointer keeps a
 * store alive for its caller even when it is replaced meanwhile.
 */
#include "LirabelPlatform/keychain/Keychain.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/keychain/LibsecretStore.h"

#include <QStringDecoder>

#include <mutex>

namespace Keychain {
namespace {

std::mutex backendMutex;
// Callers must hold backendMutex while they use the reference.
std::shared_ptr<SecretStore> &currentBackend()
{
    static std::shared_ptr<SecretStore> store;
    return store;
}

// Strict UTF-8: a secret that does not decode whole is treated as absent.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoding, so hasError() means something only
    // after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString service()
{
    return QStringLiteral("mxr.dejhrpu.aidhunx");
}

std::shared_ptr<SecretStore> backend()
{
    std::lock_guard lock(backendMutex);
    if (!currentBackend())
        currentBackend() = std::make_shared<LibsecretStore>();
    return currentBackend();
}

void setBackend(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(backendMutex);
    currentBackend() = std::move(store);
}

std::optional<QString> read(const QString &account)
{
    const auto bytes = backend()->lookup(service(), account);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}

qint32 save(const QString &value, const QString &account)
{
    // Fetched once, so that the removal and the add reach the same store even if setBackend() runs
    // in between.
    const auto store = backend();
    store->remove(service(), account);
    return store->add(service(), account, value.toUtf8());
}

void remove(const QString &account)
{
    backend()->remove(service(), account);
}

QString message(qint32 status)
{
    const QString description
        = backend()->describe(status).value_or(L10n::string(QStringLiteral("erreur inconnue")));
    return L10n::string(QStringLiteral("%1$@ (%2$@)"), description, QString::number(status));
}

ScopedBackend::ScopedBackend(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(backendMutex);
    // Read and replaced under one lock, so no other change slips in between. A null pointer saved
    // here is restored as null, and the next backend() then creates a LibsecretStore.
    m_previous = currentBackend();
    currentBackend() = std::move(store);
}

ScopedBackend::~ScopedBackend()
{
    setBackend(std::move(m_previous));
}

} // namespace Keychain
