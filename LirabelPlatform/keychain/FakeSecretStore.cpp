/*
 * Keeps secrets in a hash keyed by the service and account pair, with one mutex guarding both the
 * hash and the forced add status. Code written against SecretStore can run on it without a
 * keyring, and can be made to meet failing adds.
 */
#include "LirabelPlatform/keychain/FakeSecretStore.h"

std::optional<QByteArray> FakeSecretStore::lookup(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_items.constFind({ service, account });
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

qint32 FakeSecretStore::add(const QString &service, const QString &account, const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
    // The forced status wins over the duplicate check and leaves the items untouched.
    if (m_addStatus != KeychainStatus::success)
        return m_addStatus;
    // A real keychain refuses a second item with the same attributes.
    if (m_items.contains({ service, account }))
        return -25299;
    // Keychain::save() removes before it adds, so replacing a secret does not meet the duplicate
    // status above.
    m_items.insert({ service, account }, value);
    return KeychainStatus::success;
}

qint32 FakeSecretStore::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    return m_items.remove({ service, account }) ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

std::optional<QString> FakeSecretStore::describe(qint32 status) const
{
    if (status == KeychainStatus::serviceUnavailable)
        return QStringLiteral("Trousseau de test indisponible.");
    return std::nullopt;
}

void FakeSecretStore::refuseAdds(qint32 status)
{
    std::lock_guard lock(m_mutex);
    m_addStatus = status;
}

void FakeSecretStore::putRaw(const QString &service, const QString &account, const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
    // Unlike add(), this replaces an item already held under the same pair.
    m_items.insert({ service, account }, value);
}

int FakeSecretStore::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}
