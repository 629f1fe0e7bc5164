#include "LirabelPlatform/lifecycle/GnomeSessionClient.h"
#include "tests/lifecycle/FakeGnomeSession.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A logout as GNOME's session manager runs it: the client is registered
// under the application's ID, hears the query and the end, and its answers
// reach the session manager.
class GnomeSessionClientTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGnomeSession> session;

private slots:
    void init()
    {
        session = std::make_unique<FakeGnomeSession>();
        QVERIFY(session->isServing());
    }
    void cleanup() { session.reset(); }

    void aLogoutIsHeardAndAnswered()
    {
        GnomeSessionClient client(QStringLiteral("lirabel"));
        QTRY_VERIFY(client.isRegistered());
        QCOMPARE(session->registered(), QStringList { QStringLiteral("lirabel") });

        QSignalSpy queried(&client, &GnomeSessionClient::endQueried);
        QSignalSpy ending(&client, &GnomeSessionClient::endRequested);
        QVERIFY(session->queryEndSession());
        QTRY_COMPARE(queried.count(), 1);
        client.answer(true);
        QTRY_COMPARE(session->answers(), QList<bool> { true });
        QVERIFY(session->endSession());
        QTRY_COMPARE(ending.count(), 1);
        client.answer(true);
        QTRY_COMPARE(session->answers(), (QList<bool> { true, true }));
        QCOMPARE(queried.count(), 1);
    }

    void aStopIsHeard()
    {
        GnomeSessionClient client(QStringLiteral("lirabel"));
        QTRY_VERIFY(client.isRegistered());
        QSignalSpy stopped(&client, &GnomeSessionClient::stopRequested);
        QVERIFY(session->stop());
        QTRY_COMPARE(stopped.count(), 1);
    }

    // Outside a logout the client leaves the list when it goes.
    void aClientThatGoesLeavesTheList()
    {
        {
            GnomeSessionClient client(QStringLiteral("lirabel"));
            QTRY_VERIFY(client.isRegistered());
        }
        QTRY_COMPARE(session->unregistered(), QStringList { FakeGnomeSession::clientPath });
    }
};
LIRABEL_TEST(GnomeSessionClientTests);

#include "tst_GnomeSessionClient.moc"
