/*
 * Checks how passwords are saved, read and removed by account, and how status codes become
 * messages. The Keychain functions are static and work on whichever store a ScopedBackend has put
 * in place, so a scope must be alive before they are called. The first suite uses an in-memory
 * fake that it can also inspect directly; the second repeats the basic round trip against the
 * session's real Secret Service.
 */
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelPlatform/keychain/LibsecretStore.h"
#include "tests/support/TestRegistry.h"

#include <QUuid>
#include <QtTest>

class KeychainTests : public QObject
{
    Q_OBJECT
private:
    // Shared with the scope, so a test can look behind Keychain at the stored items or make the
    // store refuse.
    std::shared_ptr<FakeSecretStore> m_store;
    std::unique_ptr<Keychain::ScopedBackend> m_scope;

private slots:
    // A new store for each test, so item counts and refusals do not carry over to the next one.
    void init()
    {
        m_store = std::make_shared<FakeSecretStore>();
        m_scope = std::make_unique<Keychain::ScopedBackend>(m_store);
    }
    void cleanup()
    {
        // Ends the redirection before the test lets go of its store, the reverse of the order in
        // init.
        m_scope.reset();
        m_store.reset();
    }

    void savingTwiceKeepsOneItemWithTheSecondValue()
    {
        QCOMPARE(Keychain::save(QStringLiteral("premier"), QStringLiteral("reader@10.0.0.5")), 0);
        QCOMPARE(Keychain::save(QStringLiteral("sécurité ✓"), QStringLiteral("reader@10.0.0.5")), 0);
        // A second save replaces the item; two items for one account would leave it open which
        // value is read.
        QCOMPARE(m_store->itemCount(), 1);
        QCOMPARE(Keychain::read(QStringLiteral("reader@10.0.0.5")), std::optional(QStringLiteral("sécurité ✓")));
        // Reads past Keychain to fix the stored form, which is UTF-8 bytes.
        QCOMPARE(m_store->lookup(Keychain::service(), QStringLiteral("reader@10.0.0.5")),
                 std::optional(QStringLiteral("sécurité ✓").toUtf8()));
    }

    void accountsAreSeparate()
    {
        Keychain::save(QStringLiteral("a"), QStringLiteral("llm@anthropic"));
        QCOMPARE(Keychain::read(QStringLiteral("llm@openAICompatible")), std::nullopt);
        // The service name is part of the key too, so the same account under another service finds
        // nothing.
        QCOMPARE(m_store->lookup(QStringLiteral("other.service"), QStringLiteral("llm@anthropic")), std::nullopt);
    }

    void missingOrUndecodableItemsReadAsNothing()
    {
        QCOMPARE(Keychain::read(QStringLiteral("nobody@host")), std::nullopt);
        // These bytes are not valid UTF-8. Such an item reads as nothing instead of as a password
        // with replacement characters.
        m_store->putRaw(Keychain::service(), QStringLiteral("bad@host"), QByteArray("\xff\xfe\x80", 3));
        QCOMPARE(Keychain::read(QStringLiteral("bad@host")), std::nullopt);
    }

    void refusedAddReturnsItsStatusAndLeavesNoItem()
    {
        Keychain::save(QStringLiteral("ancien"), QStringLiteral("u@h"));
        m_store->refuseAdds(KeychainStatus::locked);
        QCOMPARE(Keychain::save(QStringLiteral("nouveau"), QStringLiteral("u@h")), KeychainStatus::locked);
        // The old value is gone as well: after a refused save the account has no item, so a caller
        // cannot count on still reading "ancien".
        QCOMPARE(Keychain::read(QStringLiteral("u@h")), std::nullopt);
    }

    void removeIgnoresMissingItems()
    {
        Keychain::save(QStringLiteral("x"), QStringLiteral("u@h"));
        Keychain::remove(QStringLiteral("u@h"));
        // The second removal finds no item and must pass quietly.
        Keychain::remove(QStringLiteral("u@h"));
        QCOMPARE(Keychain::read(QStringLiteral("u@h")), std::nullopt);
    }

    void messages()
    {
        // A code the store has no text for falls back to a general phrase; in both cases the
        // number is shown in brackets.
        QCOMPARE(Keychain::message(-1), QStringLiteral("erreur inconnue (-1)"));
        QCOMPARE(Keychain::message(KeychainStatus::serviceUnavailable),
                 QStringLiteral("Trousseau de test indisponible. (-25291)"));
        const LibsecretStore real;
        // Only the presence of a text is checked, not its wording, while an unknown code must give
        // none.
        QVERIFY(real.describe(KeychainStatus::locked).has_value());
        QCOMPARE(real.describe(12345), std::nullopt);
    }
};
LIRABEL_TEST(KeychainTests);

// Runs against the session's Secret Service: the test session starts an
// unlocked gnome-keyring and CTest sets LIRABEL_TEST_KEYRING=1; run by hand
// without it, it skips.
class SecretServiceRoundTripTests : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip()
    {
        if (qgetenv("LIRABEL_TEST_KEYRING") != "1")
            QSKIP("no test keyring in this session");
        Keychain::ScopedBackend scope(std::make_shared<LibsecretStore>());
        // A random account name keeps the test off existing items and makes the first read certain
        // to find nothing.
        const QString account = QStringLiteral("test-%1@127.0.0.1").arg(QUuid::createUuid().toString(QUuid::Id128));
        QCOMPARE(Keychain::read(account), std::nullopt);
        QCOMPARE(Keychain::save(QStringLiteral("mot de passe é"), account), 0);
        QCOMPARE(Keychain::read(account), std::optional(QStringLiteral("mot de passe é")));
        QCOMPARE(Keychain::save(QStringLiteral("second"), account), 0);
        QCOMPARE(Keychain::read(account), std::optional(QStringLiteral("second")));
        // Also leaves the keyring without the test's item.
        Keychain::remove(account);
        QCOMPARE(Keychain::read(account), std::nullopt);
    }
};
LIRABEL_TEST(SecretServiceRoundTripTests);

#include "tst_Keychain.moc"
