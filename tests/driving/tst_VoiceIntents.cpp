/*
 * Checks what spoken playback commands do and which French sentence comes back. A screen installs
 * its handlers in a LirabelIntentBridge under its own address, VoiceIntents::perform runs the
 * handler for a command, and the sentence reaches a callback, at once or later from the event
 * loop. Most tests use a recording screen. Others put real driving-mode objects behind the bridge,
 * call VoiceIntentService over the session bus, or start the application's command line as a child
 * process. Each test has its own bridge, but the bus tests share one service name, so it must be
 * free again before another test claims it.
 */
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

// QFETCH and addColumn carry values in a QVariant, so both types need a metatype. The macro has to
// stand at global scope, before the first test that uses them.
Q_DECLARE_METATYPE(VoiceCommand)
Q_DECLARE_METATYPE(VoiceIntentHandlers::Outcome)

namespace {

// Expected from the command line when no process holds the service name. It must stay distinct
// from nothingPlaying, which a running instance gives when no screen has installed handlers.
const QString notRunning = QStringLiteral("Ouvre Lirabel une fois, puis redemande-moi.");
const QString nothingPlaying
    = QStringLiteral("Rien n'est en lecture dans Lirabel. Ouvre un livre, puis redemande-moi.");
// Set as a screen's failure and expected back word for word as the answer.
const QString noOutput = QStringLiteral("Aucune sortie audio n'a pu être ouverte.");

using Outcome = VoiceIntentHandlers::Outcome;

// A screen whose operations record their calls and do what the test sets:
// each returns its outcome; resume makes it listen, heard when sounds is set.
struct Recorder {
    // Holds the four operations in call order. The state queries below leave no trace here, so a
    // test can compare the list however often they are asked.
    QStringList calls;
    // Only resume changes this. Pause leaves it as it is, so a test that needs another state sets
    // it by hand.
    bool listening = false;
    // Kept apart from listening so that a test can hold a screen in the state where playback has
    // begun but nothing is heard yet.
    bool sounds = true;
    std::optional<QString> title;
    std::optional<QString> failure;
    // Shared by all four operations: a test sets it once, whichever command it sends.
    Outcome outcome = Outcome::done;

    // The lambdas capture this and read the fields when called, so a test may change the screen
    // after installing it. The Recorder must therefore stay at the same address for as long as the
    // bridge may call the handlers.
    VoiceIntentHandlers handlers()
    {
        VoiceIntentHandlers h;
        h.resume = [this] {
            calls << "resume";
            // A resume that does not succeed also turns listening off: with nothingLoaded the
            // screen ends up silent whatever its state was before.
            listening = outcome == Outcome::done;
            return outcome;
        };
        h.pause = [this] {
            calls << "pause";
            return outcome;
        };
        h.next = [this] {
            calls << "next";
            return outcome;
        };
        h.previous = [this] {
            calls << "previous";
            return outcome;
        };
        h.isListening = [this] { return listening; };
        // Both flags are needed: sounds starts out true, yet a screen that has not been resumed
        // must not count as heard.
        h.isSounding = [this] { return listening && sounds; };
        h.nowPlayingTitle = [this] { return title; };
        h.failure = [this] { return failure; };
        return h;
    }
};

// The answer to a command, once it has come.
QString ask(VoiceCommand command, const LirabelIntentBridge &bridge,
    std::chrono::milliseconds wait = VoiceIntents::soundWait)
{
    // Filled by the callback, which may run before perform returns or later from the event loop.
    // The optional tells "no answer yet" from an empty answer.
    std::optional<QString> answer;
    VoiceIntents::perform(
        command, bridge, [&answer](const QString &text) { answer = text; }, wait);
    // Waiting this way turns the event loop, which a delayed answer needs. After 20 seconds a
    // marker text is returned, so the caller's comparison fails with a readable value instead of
    // hanging.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
        return QStringLiteral("(no answer)");
    return *answer;
}

// Runs the application's command line and returns its output and exit code.
std::pair<QString, int> runCommand(const QStringList &arguments)
{
    // The path comes from the environment. Without it the exit code is -1, which no test expects,
    // and the text in the result shows the reason.
    const QString binary = qEnvironmentVariable("LIRABEL_BINARY");
    if (binary.isEmpty())
        return { QStringLiteral("(LIRABEL_BINARY names no application binary)"), -1 };
    QProcess process;
    // Connected before the start, so an early finish is counted too. The wait sits in a lambda
    // because the QTRY macros leave their function with a bare return on failure, which a function
    // returning a value does not allow.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(binary, arguments);
    // The event loop keeps turning meanwhile, so this process can answer the call.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000); }();
    // Only standard output is compared, and trimming drops the line end, so the result can equal
    // the bare sentence.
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
    // A fresh bridge has no handler to call, so one sentence serves all four commands. A screen
    // that is installed but has nothing loaded gets a sentence for each command instead, as the
    // rows of answersSayWhatHappened show.
    void withNothingInstalledEveryIntentSaysNothingPlays()
    {
        QFETCH(VoiceCommand, command);
        LirabelIntentBridge bridge;
        QCOMPARE(ask(command, bridge), nothingPlaying);
    }

    // Each answer says what the screen did: moved, found nothing to act on,
    // stood at the end or the start, or stopped.
    void answersSayWhatHappened_data()
    {
        // The outcome is what the screen's operation returns, listening is its state before the
        // command, an empty title stands for no title, and calls lists the operations the command
        // may run.
        QTest::addColumn<VoiceCommand>("command");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");
        const QString book = QStringLiteral("Le Livre");
        // Traced: listening is false, so resume is called and turns it on; sounds is true, so the
        // screen is heard at once and the title is added after the colon, with a closing stop.
        QTest::newRow("resume, heard")
            << VoiceCommand::resume << Outcome::done << false << book
            << QStringLiteral("C'est reparti\u00a0: Le Livre.") << QStringList { "resume" };
        // Without a title the sentence ends after the verb, with no colon left hanging.
        QTest::newRow("resume, heard, no title")
            << VoiceCommand::resume << Outcome::done << false << QString() << QStringLiteral("C'est reparti.")
            << QStringList { "resume" };
        // The calls list is empty: a screen that already listens is not resumed a second time, yet
        // the answer is the same as after a real resume.
        QTest::newRow("resume while listening goes on untouched")
            << VoiceCommand::resume << Outcome::done << true << book
            << QStringLiteral("C'est reparti\u00a0: Le Livre.") << QStringList();
        // A title is available but must not be used, since the outcome says that nothing was
        // resumed.
        QTest::newRow("resume with nothing loaded")
            << VoiceCommand::resume << Outcome::nothingLoaded << false << book
            << QStringLiteral("Il n'y a rien à reprendre. Ouvre un livre d'abord.")
            << QStringList { "resume" };
        QTest::newRow("pause") << VoiceCommand::pause << Outcome::done << true << book
                               << QStringLiteral("En pause.") << QStringList { "pause" };
        QTest::newRow("pause with nothing playing")
            << VoiceCommand::pause << Outcome::nothingLoaded << false << book
            << QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à mettre en pause.")
            << QStringList { "pause" };
        QTest::newRow("next") << VoiceCommand::next << Outcome::done << true << book
                              << QStringLiteral("Au suivant\u00a0: Le Livre.") << QStringList { "next" };
        // A sentence read aloud is the title while listening: its stop ends the answer.
        QTest::newRow("next to a sentence")
            << VoiceCommand::next << Outcome::done << true << QStringLiteral("Page 1.")
            << QStringLiteral("Au suivant\u00a0: Page 1.") << QStringList { "next" };
        // The question mark closes the answer as a full stop would, so no stop is added behind it.
        // The screen already listens, hence no call.
        QTest::newRow("resume on a question")
            << VoiceCommand::resume << Outcome::done << true << QStringLiteral("Qui est là\u00a0?")
            << QStringLiteral("C'est reparti\u00a0: Qui est là\u00a0?") << QStringList();
        // The operation reports done, but with no title to name the answer says that the queue is
        // empty.
        QTest::newRow("next to nothing named")
            << VoiceCommand::next << Outcome::done << false << QString()
            << QStringLiteral("Il n'y a rien dans la file. Ouvre un livre d'abord.")
            << QStringList { "next" };
        // This row and the next differ only in the outcome: atEdge means playback goes on, stopped
        // adds that it ends. Mixing the two up would tell the listener something untrue about what
        // is still playing.
        QTest::newRow("next on the last, which goes on")
            << VoiceCommand::next << Outcome::atEdge << true << book
            << QStringLiteral("C'était le dernier\u00a0: il n'y a rien après.") << QStringList { "next" };
        QTest::newRow("next on the last, which stops")
            << VoiceCommand::next << Outcome::stopped << true << book
            << QStringLiteral("C'était le dernier\u00a0: il n'y a rien après, la lecture s'arrête.")
            << QStringList { "next" };
        QTest::newRow("next with nothing loaded")
            << VoiceCommand::next << Outcome::nothingLoaded << false << book
            << QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à passer.") << QStringList { "next" };
        // Unlike next, previous does not name the title, even though one is set here.
        QTest::newRow("previous") << VoiceCommand::previous << Outcome::done << true << book
                                  << QStringLiteral("Je reviens en arrière.") << QStringList { "previous" };
        QTest::newRow("previous at the start")
            << VoiceCommand::previous << Outcome::atEdge << false << book
            << QStringLiteral("Il n'y a rien avant\u00a0: je ne peux pas revenir en arrière.")
            << QStringList { "previous" };
        QTest::newRow("previous with nothing loaded")
            << VoiceCommand::previous << Outcome::nothingLoaded << false << book
            << QStringLiteral("Rien n'est en lecture\u00a0: je ne peux pas revenir en arrière.")
            << QStringList { "previous" };
    }
    void answersSayWhatHappened()
    {
        QFETCH(VoiceCommand, command);
        QFETCH(Outcome, outcome);
        QFETCH(bool, listening);
        QFETCH(QString, title);
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.outcome = outcome;
        screen.listening = listening;
        // An empty column leaves the optional unset, so the handler reports no title rather than a
        // title of no characters.
        if (!title.isEmpty())
            screen.title = title;
        bridge.install(&screen, screen.handlers());
        QCOMPARE(ask(command, bridge), answer);
        QCOMPARE(screen.calls, calls);
    }

    // "C'est reparti" is said only once the sound is heard; a sound that
    // fails is told as such, and one that never comes is not claimed.
    void resumeAnswersOnceTheSoundIsHeard()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        // Resume will set listening, but isSounding stays false, so the command has to wait.
        screen.sounds = false;
        screen.title = QStringLiteral("Chapitre 1");
        bridge.install(&screen, screen.handlers());
        std::optional<QString> answer;
        // Called directly rather than through ask, which would turn the event loop until an answer
        // came and leave no moment to check that there is none yet.
        VoiceIntents::perform(
            VoiceCommand::resume, bridge, [&answer](const QString &text) { answer = text; });
        // The screen is resumed before perform returns; only the answer is put off.
        QCOMPARE(screen.calls, QStringList { "resume" });
        QVERIFY(!answer);
        // This changes a plain field and signals nobody, so the answer can come only if isSounding
        // is asked again while the event loop turns.
        screen.sounds = true;
        QTRY_COMPARE(answer, std::optional<QString>(QStringLiteral("C'est reparti\u00a0: Chapitre 1.")));
    }
    void resumeThatCannotBeHeardSaysWhy()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.sounds = false;
        bridge.install(&screen, screen.handlers());
        std::optional<QString> answer;
        VoiceIntents::perform(
            VoiceCommand::resume, bridge, [&answer](const QString &text) { answer = text; });
        QVERIFY(!answer);
        // Undoes what resume just set: the screen has given up and now has a reason, which becomes
        // the answer in place of any general sentence.
        screen.listening = false;
        screen.failure = noOutput;
        QTRY_COMPARE(answer, std::optional<QString>(noOutput));
    }
    void resumeWithNoSoundComingSaysSo()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.sounds = false;
        bridge.install(&screen, screen.handlers());
        // With a wait of zero the screen listens, reports no failure and makes no sound, so the
        // time is up and the answer says that no sound came.
        QCOMPARE(ask(VoiceCommand::resume, bridge, std::chrono::milliseconds(0)),
            QStringLiteral("La lecture n'a pas démarré\u00a0: aucun son n'est venu."));
    }

    void isConfiguredLooksAtResumeOnly()
    {
        LirabelIntentBridge bridge;
        // Only its address matters, as the key under which the handlers are installed and cleared.
        int owner = 0;
        VoiceIntentHandlers handlers;
        // The other operations stay empty, and the bridge must still count as configured.
        handlers.resume = [] { return Outcome::done; };
        bridge.install(&owner, handlers);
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
        // The reader's handlers were already replaced by the audiobook's, so clearing by the
        // reader's address must change nothing. The pause below still reaches the audiobook, and
        // the reader records no call.
        bridge.clear(&reader);
        QCOMPARE(ask(VoiceCommand::pause, bridge), QStringLiteral("En pause."));
        QCOMPARE(audiobook.calls, QStringList { "pause" });
        QVERIFY(reader.calls.isEmpty());
        bridge.clear(&audiobook);
        QCOMPARE(ask(VoiceCommand::pause, bridge), nothingPlaying);
    }

    void aHandlerMayReplaceTheBridgeWhileItRuns()
    {
        LirabelIntentBridge bridge;
        int owner = 0;
        LirabelIntentBridge::Handlers handlers;
        // The handler removes itself from the bridge while it is running, so the callable must
        // outlive its own removal for the outcome to get back to perform. Calling it in place
        // inside the bridge would destroy it during the call.
        handlers.pause = [&bridge, &owner] {
            bridge.clear(&owner);
            return Outcome::done;
        };
        bridge.install(&owner, handlers);
        QCOMPARE(ask(VoiceCommand::pause, bridge), QStringLiteral("En pause."));
        QVERIFY(!bridge.handlers().pause);
    }

    void drivingModeThroughTheIntents()
    {
        DrivingRig rig;
        // The saved digest comes first in the queue and the book after it, which is why the first
        // resume names the flash title and the first next names the book.
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        LirabelIntentBridge bridge;
        bridge.install(rig.mode.get(), drivingIntentHandlers(rig.mode.get()));

        QCOMPARE(ask(VoiceCommand::resume, bridge),
            QStringLiteral("C'est reparti\u00a0: %1.").arg(title(DigestFormat::flash)));
        QVERIFY(rig.mode->isActive());
        // The narrator may appear after the answer, hence the retrying check. The count tells a
        // new narrator from a continued one.
        QTRY_COMPARE(rig.narratorCount(), 1);
        // Pause pauses, where it is.
        QCOMPARE(ask(VoiceCommand::pause, bridge), QStringLiteral("En pause."));
        QVERIFY(rig.mode->isActive());
        QVERIFY(rig.player->state().isPaused());
        // The player is already paused, so a second pause finds nothing playing and says so
        // instead of repeating that it paused.
        QCOMPARE(ask(VoiceCommand::pause, bridge),
            QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à mettre en pause."));
        // Next works from the paused state too, and the item it reaches gets a narrator of its
        // own, the second.
        QCOMPARE(ask(VoiceCommand::next, bridge), QStringLiteral("Au suivant\u00a0: Le Livre."));
        QTRY_COMPARE(rig.narratorCount(), 2);
        // At the last item next stops, and the answer and the car screen's notice say so.
        QCOMPARE(ask(VoiceCommand::next, bridge),
            QStringLiteral("C'était le dernier\u00a0: il n'y a rien après, la lecture s'arrête."));
        QVERIFY(!rig.player->narrator());
        QCOMPARE(rig.mode->notice(),
            std::optional<QString>(QStringLiteral("Fin de la file\u00a0: il n'y a rien après.")));
        // Stopped on the last item: back to the item before it.
        QCOMPARE(ask(VoiceCommand::previous, bridge), QStringLiteral("Je reviens en arrière."));
        // The mode is destroyed without clearing the bridge. The answer is the sentence for
        // nothing loaded, not nothingPlaying: the handlers are still installed and must notice
        // that their mode is gone.
        rig.mode.reset();
        QCOMPARE(ask(VoiceCommand::next, bridge),
            QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à passer."));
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
        // The narrator reports the sentence it is reading, and this text becomes the current
        // chapter that the answer names.
        rig.narrator()->say(QStringLiteral("Phrase 1."), QStringLiteral("audio:1@5"));
        QCOMPARE(ask(VoiceCommand::pause, bridge), QStringLiteral("En pause."));
        QVERIFY(rig.player->state().isPaused());

        const QString answer = ask(VoiceCommand::resume, bridge);
        // Still one narrator: resuming goes on with the paused one, and a second would mean the
        // reading had been started afresh.
        QCOMPARE(rig.narratorCount(), 1);
        QVERIFY(rig.player->state().isSpeaking());
        // Only the last two calls are compared, so whatever the narrator was asked while starting
        // does not matter here.
        QCOMPARE(
            rig.narrator()->calls.mid(rig.narrator()->calls.size() - 2), (QStringList { "pause", "resume" }));
        const auto chapter = rig.mode->currentChapter();
        // Makes sure the chapter and the book title differ; otherwise the answer could not show
        // which of the two was used.
        QVERIFY(chapter && *chapter != DrivingRig::book().title);
        // The chapter's own stop ends the answer.
        QCOMPARE(*chapter, QStringLiteral("Phrase 1."));
        QCOMPARE(answer, QStringLiteral("C'est reparti\u00a0: Phrase 1."));
    }

    // A real call on the private session bus, through a second connection.
    void theServiceAnswersOnTheSessionBus()
    {
        LirabelIntentBridge bridge;
        Recorder screen;
        screen.title = QStringLiteral("Le Livre");
        bridge.install(&screen, screen.handlers());
        // The callback is handed on to perform, so the service can reply after its handler has
        // returned. The bridge is captured by reference and must outlive the service.
        VoiceIntentService service(
            [&bridge](VoiceCommand c, auto answer) { VoiceIntents::perform(c, bridge, std::move(answer)); });
        QVERIFY(service.registerOn(QDBusConnection::sessionBus()));
        // A second instance cannot take the name.
        VoiceIntentService second([](VoiceCommand, auto answer) { answer(QString()); });
        QVERIFY(!second.registerOn(QDBusConnection::sessionBus()));

        // A connection with its own name makes the calls travel over the bus as another process's
        // would.
        QDBusConnection client
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "voice-intent-client");
        QVERIFY(client.isConnected());
        const auto call = [&](const QString &method) {
            // Asynchronous because the service lives in this same thread: a blocking call would
            // keep the event loop from delivering the request it waits for.
            QDBusPendingReply<QString> reply
                = client.asyncCall(QDBusMessage::createMethodCall(VoiceIntentService::serviceName(),
                    VoiceIntentService::objectPath(), VoiceIntentService::interfaceName(), method));
            QDBusPendingCallWatcher watcher(reply);
            QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
            [&] { QTRY_COMPARE(done.count(), 1); }();
            // An error comes back as its name, so replies and refusals can be checked with the
            // same comparison.
            return reply.isValid() ? reply.value() : reply.error().name();
        };
        QCOMPARE(call("Next"), QStringLiteral("Au suivant\u00a0: Le Livre."));
        QCOMPARE(call("Previous"), QStringLiteral("Je reviens en arrière."));
        QCOMPARE(call("Pause"), QStringLiteral("En pause."));
        // The answer waits for the sound, the caller with it.
        screen.sounds = false;
        // None of the three calls before set listening, so Resume does reach the screen and
        // becomes its fourth recorded call.
        QDBusPendingReply<QString> resumed
            = client.asyncCall(QDBusMessage::createMethodCall(VoiceIntentService::serviceName(),
                VoiceIntentService::objectPath(), VoiceIntentService::interfaceName(), "Resume"));
        QTRY_COMPARE(screen.calls.size(), 4);
        // The screen has been resumed but is silent, so the reply must still be open. Checking
        // before the fourth call had arrived would prove nothing.
        QVERIFY(!resumed.isFinished());
        screen.sounds = true;
        QDBusPendingCallWatcher watcher(resumed);
        QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(resumed.value(), QStringLiteral("C'est reparti\u00a0: Le Livre."));
        QCOMPARE(screen.calls, (QStringList { "next", "previous", "pause", "resume" }));
        // A method the interface does not offer is refused with the standard D-Bus error, and no
        // operation runs.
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
            // The service lives in an inner block so that leaving it gives up the bus name while
            // the test goes on.
            VoiceIntentService service([&bridge](VoiceCommand c, auto answer) {
                VoiceIntents::perform(c, bridge, std::move(answer));
            });
            QVERIFY(service.registerOn(QDBusConnection::sessionBus()));
            // The option takes its value as a separate argument or after an equals sign. In both
            // forms the sentence goes to standard output and the exit code is 0.
            QCOMPARE(
                runCommand({ "--intent", "resume" }), std::pair(QStringLiteral("C'est reparti\u00a0: Flash."), 0));
            QCOMPARE(runCommand({ "--intent=pause" }), std::pair(QStringLiteral("En pause."), 0));
            // Only the four names are accepted; nothing is sent for another.
            QCOMPARE(runCommand({ "--intent", "Resume" }).second, 2);
            // An option without a value gets the same exit code as an unknown name.
            QCOMPARE(runCommand({ "--intent" }).second, 2);
            QCOMPARE(screen.calls, (QStringList { "resume", "pause" }));
            // Lirabel open, its playing screen closed: it says so.
            bridge.clear(&screen);
            QCOMPARE(runCommand({ "--intent", "next" }), std::pair(nothingPlaying, 0));
        }
        // The bus may drop the name a little after the service is gone. Running the command sooner
        // could still find it registered and give another answer.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            VoiceIntentService::serviceName()));
        // The exit code is 0 here as well, so only the sentence tells a caller that no instance is
        // running.
        QCOMPARE(runCommand({ "--intent", "next" }), std::pair(notRunning, 0));
    }
};

LIRABEL_TEST(VoiceIntentTests);
#include "tst_VoiceIntents.moc"
