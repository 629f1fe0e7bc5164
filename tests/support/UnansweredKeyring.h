#pragma once

#include "LirabelPlatform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

// The test keyring behind a lock the user has not answered yet: every read
// waits (at most a few seconds) until the test lets it through, and notes
// whether it waited on the GUI thread.
class UnansweredKeyring final : public SecretStore
{
public:
    explicit UnansweredKeyring(std::shared_ptr<SecretStore> keyring)
        : m_keyring(std::move(keyring))
    {
    }

    std::optional<QByteArray> lookup(const QString &service, const QString &account) override
    {
        ++m_reads;
        if (QThread::currentThread() == qApp->thread())
            m_readOnGuiThread = true;
        (void)m_answer.tryAcquire(1, 3000);
        return m_keyring->lookup(service, account);
    }
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override
    {
        return m_keyring->add(service, account, value);
    }
    qint32 remove(const QString &service, const QString &account) override
    {
        return m_keyring->remove(service, account);
    }
    std::optional<QString> describe(qint32 status) const override { return m_keyring->describe(status); }

    void answer() { m_answer.release(1000); }
    int reads() const { return m_reads; }
    bool readOnGuiThread() const { return m_readOnGuiThread; }

private:
    std::shared_ptr<SecretStore> m_keyring;
    QSemaphore m_answer;
    std::atomic<int> m_reads { 0 };
    std::atomic<bool> m_readOnGuiThread { false };
};
