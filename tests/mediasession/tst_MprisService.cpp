/*
 * Tests the MPRIS player that MediaSession::shared() offers on the D-Bus session bus, seen from
 * outside. The tests activate an owner or publish a record directly, then call methods and read
 * properties through m_client, a second connection. Commands that arrive are noted in m_log and
 * Seeked signals in m_seeked, so nothing is really played. initTestCase() registers the commands
 * for m_owner, and the tests after it share that one session, so state can carry over from one to
 * the next.
 */
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "tests/support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QtTest>

// The service is talked to over its own bus connection, as a desktop's
// media controls would; calls are asynchronous so the service can answer.
class MprisServiceTests : public QObject
{
    Q_OBJECT

    QDBusConnection m_client{QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client")};
    // The identity under which this suite activates, publishes and deactivates; a second QObject
    // plays a rival owner in one test.
    QObject m_owner;
    // Commands in the order they arrived. Tests clear it just before the calls they check.
    QStringList m_log;

    // Returns once the service has answered or the wait has run out. Tests look at m_log straight
    // afterwards, which relies on the command having run before the reply is sent.
    QDBusMessage call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(MediaSession::shared().serviceName(),
                                                              "/org/mpris/MediaPlayer2",
                                                              "org.mpris.MediaPlayer2.Player", method);
        message.setArguments(arguments);
        return waitFor(m_client.asyncCall(message));
    }

    // qWaitFor() keeps handling events while it waits, and the service in this same process needs
    // them to answer; a blocking wait would hold it up. After 5 s the caller gets an error message
    // in place of a reply.
    static QDBusMessage waitFor(QDBusPendingCall pending)
    {
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000))
            return QDBusMessage::createError("timeout", "no answer");
        return pending.reply();
    }

    // Positions carried by the Seeked signal, in microseconds.
    QList<qlonglong> m_seeked;

    // A record as the player would publish it: the book is the title and the chapter is the album.
    // A rate of 0 means paused, and the fixed length of 120 s is the limit the SetPosition test
    // works against.
    static MediaSessionInfo chapter(const QString &album, double elapsed, double rate)
    {
        MediaSessionInfo info;
        info.title = QStringLiteral("Le Livre");
        info.album = album;
        info.playbackRate = rate;
        info.duration = 120;
        info.elapsed = elapsed;
        info.defaultRate = 1;
        return info;
    }

    // The map arrives as a still encoded QDBusArgument, so it has to be cast before a key can be
    // looked up. If the read fails the path is empty.
    QString currentTrackId()
    {
        const QVariantMap metadata = qdbus_cast<QVariantMap>(property("Metadata").value<QDBusArgument>());
        return metadata.value("mpris:trackid").value<QDBusObjectPath>().path();
    }

    // Reads a player property over the bus, hiding QObject::property() inside this class. Get
    // wraps its result in a D-Bus variant, which is why the value is unwrapped twice. An error or
    // a timeout gives an invalid QVariant.
    QVariant property(const QString &name)
    {
        const QDBusMessage reply = [&] {
            QDBusMessage message = QDBusMessage::createMethodCall(
                MediaSession::shared().serviceName(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                "Get");
            message.setArguments({"org.mpris.MediaPlayer2.Player", name});
            return waitFor(m_client.asyncCall(message));
        }();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

public slots:
    // Connected by its signature through SLOT(), so the parameter type has to match the 64-bit
    // integer the signal carries.
    void heardSeeked(qlonglong position) { m_seeked.append(position); }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected() || !m_client.isConnected())
            QSKIP("no D-Bus session bus (run under dbus-run-session)");
        MediaSessionCommands commands;
        // These handlers capture this, so they must not stay registered beyond the suite;
        // cleanupTestCase() deactivates the owner.
        commands.play = [this] { m_log << "play"; };
        commands.pause = [this] { m_log << "pause"; };
        commands.toggle = [this] { m_log << "toggle"; };
        commands.next = [this] { m_log << "next"; };
        commands.previous = [this] { m_log << "previous"; };
        commands.skip = [this](double s) { m_log << QStringLiteral("skip %1").arg(s); };
        commands.seek = [this](double s) { m_log << QStringLiteral("seek %1").arg(s); };
        MediaSession::shared().activate(&m_owner, commands);
        QVERIFY(MediaSession::shared().serviceName().startsWith("org.mpris.MediaPlayer2.lirabel"));
    }

    void commandsReachTheCurrentOwner()
    {
        m_log.clear();
        call("Play");
        call("Pause");
        call("PlayPause");
        call("Next");
        call("Previous");
        // Seek is relative and counts in microseconds, while the skip command takes seconds:
        // -15,000,000 arrives as -15.
        call("Seek", {qlonglong(-15'000'000)});
        QCOMPARE(m_log, (QStringList { "play", "pause", "toggle", "next", "previous", "skip -15" }));
    }

    // MPRIS: SetPosition for another track, or past the end, is ignored.
    void setPositionOnlyWithinTheCurrentTrack()
    {
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 1"), 10, 1.0));
        const QString track = currentTrackId();
        QVERIFY(!track.isEmpty());
        m_log.clear();
        const auto setPosition = [this](const QString &id, qlonglong at) {
            call("SetPosition", { QVariant::fromValue(QDBusObjectPath(id)), at });
        };
        // Of these five requests only the first and the last get through: 42.5 s lies inside the
        // 120 s track, and exactly 120 s still counts as inside. The foreign id, 121 s and the
        // negative position leave no trace in the log.
        setPosition(track, 42'500'000);
        setPosition(QStringLiteral("/org/lirabel/track/other"), 20'000'000);
        setPosition(track, 121'000'000);
        setPosition(track, -1);
        setPosition(track, 120'000'000);
        QCOMPARE(m_log, (QStringList { "seek 42.5", "seek 120" }));
        // Another chapter has another id: a request meant for the first one is stale.
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 2"), 0, 1.0));
        QVERIFY(currentTrackId() != track);
        m_log.clear();
        setPosition(track, 5'000'000);
        QCOMPARE(m_log, QStringList());
    }

    // A desktop widget goes on from where the player jumped, not from the old place.
    void jumpsAreAnnouncedAsSeeked()
    {
        // Sets the starting place of 10 s, from which the next records are judged.
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 1"), 10, 1.0));
        m_seeked.clear();
        QVERIFY(m_client.connect(MediaSession::shared().serviceName(), "/org/mpris/MediaPlayer2",
            "org.mpris.MediaPlayer2.Player", "Seeked", this, SLOT(heardSeeked(qlonglong))));
        // Playing on by a fraction of a second is no jump; +30 s is.
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 1"), 10.2, 1.0));
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 1"), 40.2, 1.0));
        // The signal has to cross the bus, so the comparison is retried until it arrives.
        // Expecting a single entry also shows that the step from 10 to 10.2 s sent nothing.
        QTRY_COMPARE(m_seeked, (QList<qlonglong> { 40'200'000 }));
        // Paused, the slider moving back is one too.
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 1"), 40.2, 0.0));
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 1"), 12, 0.0));
        // Two records were published but only one entry is added: pausing at the same 40.2 s is no
        // jump, going back to 12 s is.
        QTRY_COMPARE(m_seeked, (QList<qlonglong> { 40'200'000, 12'000'000 }));
        // The next chapter is a new track, announced by its metadata.
        MediaSession::shared().publish(&m_owner, chapter(QStringLiteral("Chapitre 2"), 0, 1.0));
        // The position has just dropped from 12 s to 0, yet the list must stay as it is, because
        // the chapter changed too.
        const QList<qlonglong> before = m_seeked;
        call("Play"); // a round trip: any signal sent before it has arrived
        QCOMPARE(m_seeked, before);
        // Later tests publish other positions, which would otherwise go on being added to
        // m_seeked.
        m_client.disconnect(MediaSession::shared().serviceName(), "/org/mpris/MediaPlayer2",
            "org.mpris.MediaPlayer2.Player", "Seeked", this, SLOT(heardSeeked(qlonglong)));
    }

    // MPRIS forbids a rate of 0: paused, the speed chosen is shown.
    void rateWhilePausedIsTheChosenOne()
    {
        MediaSessionInfo info = chapter(QStringLiteral("Chapitre 1"), 15, 0.0);
        info.chosenRate = 1.5;
        MediaSession::shared().publish(&m_owner, info);
        QCOMPARE(property("PlaybackStatus").toString(), QStringLiteral("Paused"));
        QCOMPARE(property("Rate").toDouble(), 1.5);
        QCOMPARE(property("Position").toLongLong(), 15'000'000LL);
    }

    void propertiesFollowThePublishedRecord()
    {
        MediaSessionInfo info;
        info.title = "Le Livre";
        info.artist = QStringLiteral("Une Autrice");
        info.album = QStringLiteral("Chapitre 2");
        info.playbackRate = 1.5;
        info.duration = 120;
        info.elapsed = 30;
        info.defaultRate = 1;
        MediaSession::shared().publish(&m_owner, info);
        QCOMPARE(property("PlaybackStatus").toString(), QStringLiteral("Playing"));
        QCOMPARE(property("Rate").toDouble(), 1.5);
        // Read a moment after publishing, while playing, and still expected to be exactly 30 s:
        // the property gives the published position, not one run forward by a clock.
        QCOMPARE(property("Position").toLongLong(), 30'000'000LL);
        QVERIFY(property("CanSeek").toBool());
        QVERIFY(property("CanGoNext").toBool());
        const QVariant rawMetadata = property("Metadata");
        const QVariantMap metadata = qdbus_cast<QVariantMap>(rawMetadata.value<QDBusArgument>());
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Le Livre"));
        QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Chapitre 2"));
        // MPRIS defines the artist as a list, even when there is only one.
        QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"Une Autrice"});
        QCOMPARE(metadata.value("mpris:length").toLongLong(), 120'000'000LL);

        // Turns the same record into a paused live stream without a length. Its elapsed time is
        // still 30 s, but the position must now read 0.
        info.playbackRate = 0;
        info.duration.reset();
        info.isLiveStream = true;
        MediaSession::shared().publish(&m_owner, info);
        QCOMPARE(property("PlaybackStatus").toString(), QStringLiteral("Paused"));
        QCOMPARE(property("Position").toLongLong(), 0LL);
    }

    void anotherOwnerLeavingKeepsOurCommands()
    {
        QObject other;
        // The newcomer brings no commands, so CanGoNext turns false while it is the current owner.
        // Once it leaves, the commands of m_owner must work again without a second activate().
        MediaSession::shared().activate(&other, {});
        QVERIFY(!property("CanGoNext").toBool());
        MediaSession::shared().deactivate(&other);
        QVERIFY(property("CanGoNext").toBool());
        m_log.clear();
        call("Next");
        QCOMPARE(m_log, QStringList{"next"});
    }

    void cleanupTestCase()
    {
        MediaSession::shared().deactivate(&m_owner);
    }
};
LIRABEL_TEST(MprisServiceTests);

#include "tst_MprisService.moc"
