/*
 * Generates a short MP3 audiobook, opens it in the running application and checks what the player
 * publishes on the session bus. Each test starts from a fresh home, and the folder goes through
 * the library grid and the book's sheet to the player. The test's own bus connection reads
 * properties on request and collects the jump signals as they arrive. It has to subscribe before
 * the jump, since a signal sent earlier would be lost.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookSpeedMenu.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestRegistry.h"

#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QString audiobookTitle = QStringLiteral("Contes du soir");
// Milliseconds, so 30 s for each wait on the library, the player or the sound.
constexpr int soundTimeout = 30000;

} // namespace

using AppTestSupport::visibleDialog;

// An audiobook heard in the real window with libmpv, watched as a desktop's
// media widget watches it over MPRIS: a jump of 30 s is announced, the speed
// chosen shows while paused, and a book opened again shows where it rests.
class MediaControlsJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QDBusConnection widget { QDBusConnection::connectToBus(QDBusConnection::SessionBus, "media-widget") };
    // Positions in microseconds, in order of arrival, emptied before each test.
    QList<qlonglong> seeked;

    // Asks for one player property and waits up to 5 s with the event loop running, because the
    // application that answers lives in this same process. A timeout, an error or an empty reply
    // gives an invalid QVariant, which reads as "" or 0, so a QTRY_COMPARE simply asks again.
    QVariant mprisProperty(const QString &name)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(MediaSession::shared().serviceName(),
            "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get");
        message.setArguments({ "org.mpris.MediaPlayer2.Player", name });
        const QDBusPendingCall pending = widget.asyncCall(message);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000))
            return {};
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Get wraps its value in a D-Bus variant, which has to be opened before the value can be
        // converted.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The audiobook's player, opened from its sheet's "Écouter".
    AudiobookView *openAudiobook()
    {
        LibraryView *library = window->libraryView();
        // Waits for exactly one book, so that book(0) below exists; when the book is opened again
        // the row is already there.
        if (!QTest::qWaitFor([&] { return library->gridModel()->rowCount() == 1; }, soundTimeout))
            return nullptr;
        library->select(library->gridModel()->book(0));
        return AppTestSupport::listenFrom(library->bookSheet(), soundTimeout);
    }

public slots:
    // Kept out of the private slots, which Qt Test would run as tests.
    void heardSeeked(qlonglong position) { seeked.append(position); }

private slots:
    void init()
    {
        enterHome();
        seeked.clear();
        const QString folder = env->path(audiobookTitle);
        QVERIFY(QDir().mkpath(folder));
        AudioFixtures::Recipe recipe;
        recipe.seconds = 90;
        recipe.tags = { { QStringLiteral("title"), QStringLiteral("Le loup") },
            { QStringLiteral("album"), audiobookTitle } };
        // An empty string means the file was made; any other text is printed by the failed
        // comparison.
        QCOMPARE(AudioFixtures::make(QDir(folder).filePath(QStringLiteral("01.mp3")), recipe), QString());
        QVERIFY(startApp());
        window->openFiles({ folder });
    }
    void cleanup() { QVERIFY(leaveHome()); }

    void widgetFollowsJumpsSpeedAndTheRestingPlace()
    {
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        QVERIFY(widget.isConnected());
        QVERIFY(widget.connect(MediaSession::shared().serviceName(), "/org/mpris/MediaPlayer2",
            "org.mpris.MediaPlayer2.Player", "Seeked", this, SLOT(heardSeeked(qlonglong))));

        player->transport()->playPauseButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isSpeaking(), soundTimeout);
        QAbstractButton *forward = AppTestSupport::control(player, QStringLiteral("Avancer de 30 secondes"));
        QVERIFY(forward);
        forward->click();
        QTRY_VERIFY_WITH_TIMEOUT(!seeked.isEmpty(), soundTimeout);
        // MPRIS counts in microseconds: a 30 s jump from the start lands near 30'000'000, and one
        // second of slack is allowed.
        QVERIFY2(seeked.last() >= 29'000'000, qPrintable(QString::number(seeked.last())));

        player->transport()->playPauseButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->player()->state().isPaused(), soundTimeout);
        const auto faster = player->speedMenu()->entries()->actions();
        // If no entry has this text nothing is triggered, and the Rate check below fails.
        for (QAction *entry : faster) {
            if (entry->text() == QStringLiteral("1,5×"))
                entry->trigger();
        }
        QTRY_COMPARE(mprisProperty("PlaybackStatus").toString(), QStringLiteral("Paused"));
        QTRY_COMPARE(mprisProperty("Rate").toDouble(), 1.5);

        // Closed and opened again: the widget shows the place the player shows, paused.
        player->reject();
        QTRY_VERIFY(!visibleDialog<AudiobookView>());
        window->libraryView()->bookSheet()->reject();
        // The old sheet must be gone before openAudiobook() asks for the book's sheet again.
        QTRY_VERIFY(!window->libraryView()->bookSheet());
        player = openAudiobook();
        QVERIFY(player);
        QTRY_COMPARE(mprisProperty("PlaybackStatus").toString(), QStringLiteral("Paused"));
        // At least 25 s, 4 s below the least jump accepted above; a book reopened at its
        // beginning, or an unread property, would give about 0 and fail.
        QVERIFY2(mprisProperty("Position").toLongLong() >= 25'000'000,
            qPrintable(mprisProperty("Position").toString()));
        QCOMPARE(mprisProperty("Rate").toDouble(), 1.5);
        widget.disconnect(MediaSession::shared().serviceName(), "/org/mpris/MediaPlayer2",
            "org.mpris.MediaPlayer2.Player", "Seeked", this, SLOT(heardSeeked(qlonglong)));
    }
};

LIRABEL_TEST(MediaControlsJourneyTests);
#include "tst_JourneyMediaControls.moc"
