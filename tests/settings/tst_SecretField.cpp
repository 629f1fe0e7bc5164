/*
 * Checks how the secret fields read the keychain, with a store that counts reads, notes the thread
 * they run on and can block the read of a chosen account. The blocking makes races repeatable: a
 * test holds an account, changes the form while its read is stuck, then releases it and looks at
 * what the late answer did. The store is installed as the keychain backend before each test and
 * removed afterwards, once the workers have finished.
 */
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/settings/widgets/ConnectionView.h"
#include "LirabelUI/settings/widgets/LLMSection.h"
#include "LirabelUI/settings/widgets/SecretField.h"
#include "LirabelUI/settings/widgets/ServerSection.h"
#include "tests/settings/ScreenFixtures.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <atomic>

namespace {

// The test store, watched: how many reads, whether one ran on the GUI
// thread, and reads of chosen accounts held until released.
class WatchedSecretStore final : public SecretStore
{
public:
    // The read is counted before it can block, so a test can wait for the counter to learn that a
    // held read has started. The wait gives up the mutex, which lets other accounts be read and
    // release be called meanwhile. It sits in a loop because a release wakes every waiter,
    // including those whose own account is still held.
    std::optional<QByteArray> lookup(const QString &service, const QString &account) override
    {
        ++lookups;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            readOnGuiThread = true;
        QMutexLocker lock(&m_mutex);
        while (m_held.contains(account))
            m_released.wait(&m_mutex);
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

    // Stops reads that have not yet passed the check in lookup, so it has to be called before the
    // form starts loading.
    void hold(const QString &account)
    {
        const QMutexLocker lock(&m_mutex);
        m_held.insert(account);
    }
    // Wakes all waiters because they share one condition; each checks its own account again and
    // goes back to sleep if it is still held.
    void release(const QString &account)
    {
        const QMutexLocker lock(&m_mutex);
        m_held.remove(account);
        m_released.wakeAll();
    }

    // Both are atomic because lookup sets them on whichever thread calls it, before taking the
    // mutex, while the test reads them from its own.
    std::atomic<int> lookups { 0 };
    std::atomic<bool> readOnGuiThread { false };

private:
    FakeSecretStore m_inner;
    QMutex m_mutex;
    QWaitCondition m_released;
    QSet<QString> m_held;
};

std::shared_ptr<UrlOpener> noOpener()
{
    return std::make_shared<FunctionUrlOpener>([](const QUrl &) { return false; });
}

// Returns the first match, or null when no line edit under root has that name.
QLineEdit *field(const QWidget *root, const QString &accessibleName)
{
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (edit->accessibleName() == accessibleName)
            return edit;
    }
    return nullptr;
}

} // namespace

// The secret fields of the settings: read from the keychain off the GUI
// thread, once the typing of an address pauses, and never over what the user
// typed or with a superseded account's answer.
class SecretFieldTests : public QObject
{
    Q_OBJECT

    std::shared_ptr<WatchedSecretStore> store;
    std::unique_ptr<Keychain::ScopedBackend> backend;

private slots:
    void init()
    {
        store = std::make_shared<WatchedSecretStore>();
        backend = std::make_unique<Keychain::ScopedBackend>(store);
    }
    void cleanup()
    {
        // Pending reads must end before the backend is taken away, or a worker could still be
        // using it while the next test installs its own.
        QVERIFY(drainWorkers());
        backend.reset();
        store.reset();
    }

    void typingAnAddressReadsTheKeychainOnceOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keyField");
        QTest::newRow("server address")
            << QStringLiteral("Adresse du serveur") << QStringLiteral("http://bibliotheque.local:8080") << false;
        QTest::newRow("model address")
            << QStringLiteral("Adresse du modèle") << QStringLiteral("http://modele.local:1234/v1") << true;
    }

    void typingAnAddressReadsTheKeychainOnceOffTheGuiThread()
    {
        QFETCH(QString, address);
        QFETCH(QString, typed);
        QFETCH(bool, keyField);
        ScreenFixture f;
        // The password's account joins user and host, so a user is set before the address is
        // typed.
        f.settings->setUsername(QStringLiteral("alice"));
        ConnectionView form(f.settings.get(), &f.connection, nullptr, noOpener());
        form.show();
        SecretField *secret
            = keyField ? form.llmSection()->keySecret() : form.serverSection()->passwordSecret();
        // Showing the form starts a read of its own. It has to be over before the counter is
        // reset, otherwise it would be counted with the typing.
        QTRY_VERIFY(!secret->isLoading());
        QVERIFY(drainWorkers());
        store->lookups = 0;
        QSignalSpy loaded(secret, &SecretField::loaded);
        QLineEdit *edit = field(&form, address);
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QVERIFY(loaded.wait(5000));
        // Draining again before the comparison lets a surplus read show up in the count instead of
        // arriving after it.
        QVERIFY(drainWorkers());
        QCOMPARE(store->lookups.load(), 1);
        QVERIFY(!store->readOnGuiThread);
    }

    void lateAnswerNeverReplacesWhatWasTyped()
    {
        ScreenFixture f;
        // The address comes first because the key is stored under an account that depends on it.
        f.settings->setLlmBaseURLText(QStringLiteral("http://modele.local:1234/v1"));
        f.settings->setLlmAPIKey(QStringLiteral("sk-stored"));
        const QString account = *f.settings->llmKeyAccount();
        // Held before the form exists, so the stored key cannot arrive before the typing below.
        store->hold(account);
        ConnectionView form(f.settings.get(), &f.connection, nullptr, noOpener());
        form.show();
        QLineEdit *key = form.llmSection()->keyField();
        QSignalSpy loaded(form.llmSection()->keySecret(), &SecretField::loaded);
        QTest::keyClicks(key, QStringLiteral("sk-typed"));
        store->release(account);
        // The signal comes even though the field refuses the answer, so it marks the moment at
        // which the text could have been overwritten.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(key->text(), QStringLiteral("sk-typed"));
        // Typed and left without Return: stored when the form goes away.
        form.hide();
        QCOMPARE(f.settings->llmAPIKey(), QStringLiteral("sk-typed"));
    }

    void supersededAccountsAnswerIsDropped()
    {
        ScreenFixture f;
        // Stores a key for each of two addresses, then returns to the first, so the form opens on
        // an account whose read can be held.
        f.settings->setLlmBaseURLText(QStringLiteral("http://premier.local:1234/v1"));
        f.settings->setLlmAPIKey(QStringLiteral("sk-premier"));
        const QString first = *f.settings->llmKeyAccount();
        f.settings->setLlmBaseURLText(QStringLiteral("http://second.local:1234/v1"));
        f.settings->setLlmAPIKey(QStringLiteral("sk-second"));
        f.settings->setLlmBaseURLText(QStringLiteral("http://premier.local:1234/v1"));
        ConnectionView form(f.settings.get(), &f.connection, nullptr, noOpener());
        QLineEdit *key = form.llmSection()->keyField();
        // The first server's read is held while the user moves on to the second.
        store->hold(first);
        form.show();
        // One lookup means that the first account's read has reached the store and is stuck there.
        // Changing the address earlier might leave no late answer to test.
        QTRY_COMPARE(store->lookups.load(), 1);
        f.settings->setLlmBaseURLText(QStringLiteral("http://second.local:1234/v1"));
        QTRY_COMPARE(key->text(), QStringLiteral("sk-second"));
        // Created once the second key is displayed, so a signal counted here could only come from
        // the first account's late answer.
        QSignalSpy loaded(form.llmSection()->keySecret(), &SecretField::loaded);
        store->release(first);
        // Gives the released read time to finish; without this the two checks below could pass
        // simply because the answer had not come yet.
        QVERIFY(drainWorkers());
        QCOMPARE(key->text(), QStringLiteral("sk-second"));
        QCOMPARE(loaded.count(), 0);
    }
};

LIRABEL_TEST(SecretFieldTests);
#include "tst_SecretField.moc"
