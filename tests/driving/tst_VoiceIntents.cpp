#include "DrivingFixture.h"
#include "LirabelPlatform/intents/VoiceIntentService.h"
#include "LirabelUI/driving/DrivingIntentHandlers.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/VoiceIntents.h"
#include "tests/support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QSignalSpy>

Q_DECLARE_METATYPE(VoiceCommand)

namespace {

const QString notRunning = QStringLiteral("Ouvre Lirabel une fois, puis redemande-moi.");
const QString nothingPlaying
    = QStringLiteral("Rien n'est en lecture dans Lirabel. Ouvre un livre, puis redemande-moi.");

// Handlers that record their calls; the title and listening flag are the test's.
struct Recorder {
    QStringList calls;
    bool listening = false;
    std::optional<QString> title;
    bool hasNext = true;
    bool canGoBack = true;

    LirabelIntentBridge::Handlers handlers()
    {
        return { [this] { calls << "resume"; }, [this] { calls << "pause"; }, [this] { calls << "next"; },
            [this] { calls << "previous"; }, [this] { return listening; }, [this] { return title; },
            [this] { return hasNext; }, [this] { return canGoBack; } };
    }
};

// Runs the application's command line and returns its output and exit code.
std::pair<QString, int> runCommand(const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(LIRABEL_BINARY), arguments);
    // The event loop keeps turning meanwhile, so this process can answer the call.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000); }();
    return { QString::fromUtf8(process.readAllStandardOutput()).trimmed(), process.exitCode() };
}

} // namespace

class VoiceIntentTests : public QObject
{
    Q_OBJECT
private slots:
    // The running application answers: it says nothing plays rather than
    // asking to be opened.
    void withNothingInstalledEveryIntentSaysNothingPlays_data()
    {
        QTest::addColumn<VoiceCommand>("command");
        QTest::newRow("resume") << VoiceCommand::resume;
        QTest::newRow("pause") << VoiceCommand::pause;
        QTest::newRow("next") << VoiceCommand::next;
        QTest::newRow("previous") << VoiceCommand::previous;
    }
    void withNothingInstalledEveryIntentSaysNothingPlays()
    {
        QFETCH(VoiceCommand, command);
        LirabelIntentBridge bridge;
        QCOMPARE(VoiceIntents::perform(command, bridge), nothingPlaying);
    }

    void answersFollowWhatPlays()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        bridge.install(&screen, screen.handlers());

        screen.listening = true;
        screen.title = QStringLiteral("Flash");
        QCOMPARE(VoiceIntents::resume(bridge), QStringLiteral("C'est reparti\u00a0: Flash."));
        QVERIFY(screen.calls.isEmpty()); // listening goes on untouched

        screen.listening = false;
        screen.title.reset();
        QCOMPARE(VoiceIntents::resume(bridge), QStringLiteral("C'est reparti."));
        screen.listening = true;
        QCOMPARE(VoiceIntents::pause(bridge), QStringLiteral("En pause."));
        screen.listening = false;
        QCOMPARE(VoiceIntents::next(bridge),
            QStringLiteral("Il n'y a rien dans la file. Ouvre un livre d'abord."));
        QCOMPARE(VoiceIntents::previous(bridge), QStringLiteral("Je reviens en arrière."));
        QCOMPARE(screen.calls, (QStringList { "resume", "pause", "next", "previous" }));
    }

    // An answer never claims a move that did not happen.
    void answersSayWhenNothingHappens_data()
    {
        QTest::addColumn<VoiceCommand>("command");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("pause with nothing playing")
            << VoiceCommand::pause << false << true << true
            << QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à mettre en pause.") << QStringList();
        QTest::newRow("next on the last")
            << VoiceCommand::next << true << false << true
            << QStringLiteral("C'était le dernier\u00a0: il n'y a rien après.") << QStringList { "next" };
        QTest::newRow("previous with nowhere to go")
            << VoiceCommand::previous << false << true << false
            << QStringLiteral("Rien n'est en lecture\u00a0: je ne peux pas revenir en arrière.") << QStringList();
        QTest::newRow("previous while playing")
            << VoiceCommand::previous << true << true << true << QStringLiteral("Je reviens en arrière.")
            << QStringList { "previous" };
    }
    void answersSayWhenNothingHappens()
    {
        QFETCH(VoiceCommand, command);
        QFETCH(bool, listening);
        QFETCH(bool, hasNext);
        QFETCH(bool, canGoBack);
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.listening = listening;
        screen.hasNext = hasNext;
        screen.canGoBack = canGoBack;
        screen.title = QStringLiteral("Le Livre");
        bridge.install(&screen, screen.handlers());
        QCOMPARE(VoiceIntents::perform(command, bridge), answer);
        QCOMPARE(screen.calls, calls);
    }

    void nextNamesWhatPlaysAfterTheMove()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        auto handlers = screen.handlers();
        handlers.next = [&screen] { screen.title = QStringLiteral("Le Livre"); };
        bridge.install(&screen, handlers);
        QCOMPARE(VoiceIntents::next(bridge), QStringLiteral("Au suivant\u00a0: Le Livre."));
    }

    void isConfiguredLooksAtResumeOnly()
    {
        LirabelIntentBridge bridge;
        int owner = 0;
        bridge.install(&owner, { [] {}, {}, {}, {}, {}, {}, {}, {} });
        QVERIFY(bridge.isConfigured());
        bridge.clear(&owner);
        QVERIFY(!bridge.isConfigured());
    }

    // Closing one screen never disables the intents that another installed after it.
    void aScreenClearsOnlyWhatItInstalled()
    {
        LirabelIntentBridge bridge;
        Recorder reader, audiobook;
        bridge.install(&reader, reader.handlers());
        audiobook.listening = true;
        bridge.install(&audiobook, audiobook.handlers());
        bridge.clear(&reader);
        QCOMPARE(VoiceIntents::pause(bridge), QStringLiteral("En pause."));
        QCOMPARE(audiobook.calls, QStringList { "pause" });
        QVERIFY(reader.calls.isEmpty());
        bridge.clear(&audiobook);
        QCOMPARE(VoiceIntents::pause(bridge), nothingPlaying);
    }

    void aHandlerMayReplaceTheBridgeWhileItRuns()
    {
        LirabelIntentBridge bridge;
        int owner = 0;
        LirabelIntentBridge::Handlers handlers;
        handlers.pause = [&bridge, &owner] { bridge.clear(&owner); };
        bridge.install(&owner, handlers);
        QCOMPARE(VoiceIntents::pause(bridge), QStringLiteral("En pause."));
        QVERIFY(!bridge.handlers().pause);
    }

    void drivingModeThroughTheIntents()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        LirabelIntentBridge bridge;
        bridge.install(rig.mode.get(), drivingIntentHandlers(rig.mode.get()));

        QCOMPARE(VoiceIntents::resume(bridge),
            QStringLiteral("C'est reparti\u00a0: %1.").arg(title(DigestFormat::flash)));
        QVERIFY(rig.mode->isActive());
        QTRY_COMPARE(rig.narratorCount(), 1);
        // Pause pauses, where it is.
        QCOMPARE(VoiceIntents::pause(bridge), QStringLiteral("En pause."));
        QVERIFY(rig.mode->isActive());
        QVERIFY(rig.player->state().isPaused());
        QCOMPARE(VoiceIntents::pause(bridge),
            QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à mettre en pause."));
        QCOMPARE(VoiceIntents::next(bridge), QStringLiteral("Au suivant\u00a0: Le Livre."));
        QTRY_COMPARE(rig.narratorCount(), 2);
        // At the last item next stops, and the answer and the car screen's notice say so.
        QCOMPARE(VoiceIntents::next(bridge), QStringLiteral("C'était le dernier\u00a0: il n'y a rien après."));
        QVERIFY(!rig.player->narrator());
        QCOMPARE(rig.mode->notice(),
            std::optional<QString>(QStringLiteral("Fin de la file\u00a0: il n'y a rien après.")));
        QCOMPARE(VoiceIntents::previous(bridge), QStringLiteral("Je reviens en arrière."));
        rig.mode.reset();
        QCOMPARE(VoiceIntents::next(bridge),
            QStringLiteral("Il n'y a rien dans la file. Ouvre un livre d'abord."));
    }

    // "Pause" pauses car mode; "resume" then goes on at the same place, and
    // the answer names the chapter heard, not the book.
    void resumingAnAudiobookNamesTheChapterItPlaysAgain()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), std::nullopt, true);
        LirabelIntentBridge bridge;
        bridge.install(rig.mode.get(), drivingIntentHandlers(rig.mode.get()));
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.narrator()->say(QStringLiteral("Phrase 1."), QStringLiteral("audio:1@5"));
        QCOMPARE(VoiceIntents::pause(bridge), QStringLiteral("En pause."));
        QVERIFY(rig.player->state().isPaused());

        const QString answer = VoiceIntents::resume(bridge);
        QCOMPARE(rig.narratorCount(), 1);
        QVERIFY(rig.player->state().isSpeaking());
        QCOMPARE(
            rig.narrator()->calls.mid(rig.narrator()->calls.size() - 2), (QStringList { "pause", "resume" }));
        const auto chapter = rig.mode->currentChapter();
        QVERIFY(chapter && *chapter != DrivingRig::book().title);
        QCOMPARE(answer, QStringLiteral("C'est reparti\u00a0: %1.").arg(*chapter));
    }

    // A real call on the private session bus, through a second connection.
    void theServiceAnswersOnTheSessionBus()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.title = QStringLiteral("Le Livre");
        bridge.install(&screen, screen.handlers());
        VoiceIntentService service([&bridge](VoiceCommand c) { return VoiceIntents::perform(c, bridge); });
        QVERIFY(service.registerOn(QDBusConnection::sessionBus()));
        // A second instance cannot take the name.
        VoiceIntentService second([](VoiceCommand) { return QString(); });
        QVERIFY(!second.registerOn(QDBusConnection::sessionBus()));

        QDBusConnection client
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "voice-intent-client");
        QVERIFY(client.isConnected());
        const auto call = [&](const QString &method) {
            QDBusPendingReply<QString> reply
                = client.asyncCall(QDBusMessage::createMethodCall(VoiceIntentService::serviceName(),
                    VoiceIntentService::objectPath(), VoiceIntentService::interfaceName(), method));
            QDBusPendingCallWatcher watcher(reply);
            QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
            [&] { QTRY_COMPARE(done.count(), 1); }();
            return reply.isValid() ? reply.value() : reply.error().name();
        };
        QCOMPARE(call("Next"), QStringLiteral("Au suivant\u00a0: Le Livre."));
        QCOMPARE(call("Previous"), QStringLiteral("Je reviens en arrière."));
        screen.listening = true;
        QCOMPARE(call("Pause"), QStringLiteral("En pause."));
        screen.listening = false;
        QCOMPARE(call("Resume"), QStringLiteral("C'est reparti\u00a0: Le Livre."));
        QCOMPARE(screen.calls, (QStringList { "next", "previous", "pause", "resume" }));
        QCOMPARE(call("Quit"), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        QDBusConnection::disconnectFromBus("voice-intent-client");
    }

    void theCommandLineAsksTheRunningInstance()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.title = QStringLiteral("Flash");
        bridge.install(&screen, screen.handlers());
        {
            VoiceIntentService service(
                [&bridge](VoiceCommand c) { return VoiceIntents::perform(c, bridge); });
            QVERIFY(service.registerOn(QDBusConnection::sessionBus()));
            QCOMPARE(
                runCommand({ "--intent", "resume" }), std::pair(QStringLiteral("C'est reparti\u00a0: Flash."), 0));
            screen.listening = true;
            QCOMPARE(runCommand({ "--intent=pause" }), std::pair(QStringLiteral("En pause."), 0));
            screen.listening = false;
            // Only the four names are accepted; nothing is sent for another.
            QCOMPARE(runCommand({ "--intent", "Resume" }).second, 2);
            QCOMPARE(runCommand({ "--intent" }).second, 2);
            QCOMPARE(screen.calls, (QStringList { "resume", "pause" }));
            // Lirabel open, its playing screen closed: it says so.
            bridge.clear(&screen);
            QCOMPARE(runCommand({ "--intent", "next" }), std::pair(nothingPlaying, 0));
        }
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            VoiceIntentService::serviceName()));
        QCOMPARE(runCommand({ "--intent", "next" }), std::pair(notRunning, 0));
    }
};

LIRABEL_TEST(VoiceIntentTests);
#include "tst_VoiceIntents.moc"
