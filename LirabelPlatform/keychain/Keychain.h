#pragma once

#include "LirabelPlatform/keychain/SecretStore.h"

#include <QString>

#include <memory>
#include <optional>

// The application's only access to secrets: generic-password items of one
// service, addressed by account, holding UTF-8 text. No operation throws.
namespace Keychain {

// The service every item lives under.
QString service();

// The account's secret; nothing when missing, unreadable or not UTF-8.
std::optional<QString> read(const QString &account);

// Replaces the account's item (delete, then add) and returns the add's
// status, 0 on success. After a failed add the account has no item.
qint32 save(const QString &value, const QString &account);

// Removes the account's item; a missing item is no failure.
void remove(const QString &account);

// "<description> (<status>)" for the user; the description is the store's,
// or "erreur inconnue".
QString message(qint32 status);

// The store behind the operations: the Secret Service unless replaced.
std::shared_ptr<SecretStore> backend();

// Replaces the store for the whole process (tests); nullptr restores the
// Secret Service.
void setBackend(std::shared_ptr<SecretStore> store);

// Puts a store in place for one scope and restores the previous one.
class ScopedBackend
{
public:
    explicit ScopedBackend(std::shared_ptr<SecretStore> store);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend &) = delete;
    ScopedBackend &operator=(const ScopedBackend &) = delete;

private:
    std::shared_ptr<SecretStore> m_previous;
};

} // namespace Keychain
