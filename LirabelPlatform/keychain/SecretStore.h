#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Status codes of secret-store operations: 0 is success. The negative codes
// follow the usual keychain numbering so that messages stay familiar.
namespace KeychainStatus {
constexpr qint32 success = 0;
constexpr qint32 itemNotFound = -25300;
constexpr qint32 serviceUnavailable = -25291; // no Secret Service on the session bus
constexpr qint32 locked = -25308; // the keyring is locked and may not prompt
constexpr qint32 refused = -25293; // the service refused or the prompt was dismissed
constexpr qint32 internalError = -26276;
} // namespace KeychainStatus

// Generic-password items addressed by service and account. One
// implementation talks to the Secret Service; tests use a fake.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The item's bytes, or nothing when it is missing or cannot be read.
    virtual std::optional<QByteArray> lookup(const QString &service, const QString &account) = 0;

    // Adds an item with these bytes; returns a status (0 on success).
    virtual qint32 add(const QString &service, const QString &account, const QByteArray &value) = 0;

    // Removes the account's item; returns a status (0 on success).
    virtual qint32 remove(const QString &service, const QString &account) = 0;

    // The store's own description of a status, when it has one.
    virtual std::optional<QString> describe(qint32 status) const = 0;
};
