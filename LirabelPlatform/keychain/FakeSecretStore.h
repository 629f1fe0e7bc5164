#pragma once

#include "LirabelPlatform/keychain/SecretStore.h"

#include <QHash>
#include <QPair>

#include <mutex>

// An in-memory secret store for tests: items by service and account, and a
// status that every add can be made to return instead of storing.
class FakeSecretStore final : public SecretStore
{
public:
    std::optional<QByteArray> lookup(const QString &service, const QString &account) override;
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override;
    qint32 remove(const QString &service, const QString &account) override;
    std::optional<QString> describe(qint32 status) const override;

    // Makes every later add fail with status (0 restores normal adds).
    void refuseAdds(qint32 status);
    // Stores bytes directly, bypassing any refusal (for undecodable items).
    void putRaw(const QString &service, const QString &account, const QByteArray &value);
    // The number of items held.
    int itemCount() const;

private:
    mutable std::mutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    qint32 m_addStatus = 0;
};
