#pragma once

#include "LirabelPlatform/keychain/SecretStore.h"

// The session's Secret Service (gnome-keyring, KWallet) through libsecret.
// Every call is a synchronous D-Bus exchange. Without a Secret Service the
// calls fail with KeychainStatus::serviceUnavailable; nothing is ever written
// to disk in clear.
class LibsecretStore final : public SecretStore
{
public:
    std::optional<QByteArray> lookup(const QString &service, const QString &account) override;
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override;
    qint32 remove(const QString &service, const QString &account) override;
    std::optional<QString> describe(qint32 status) const override;
};
