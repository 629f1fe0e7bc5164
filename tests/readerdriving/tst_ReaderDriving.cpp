/*
 * Drives a shown reader through its toolbar, its offer banner and the voice bridge, and checks
 * what reaches the driving mode. Each test builds its own ReaderRig, saves a digest for file 7
 * where something has to be queued, acts, then compares the reader's car screen with the state of
 * the mode. The rig holds both ends of that path, so a test can read either. The bridge is
 * different: it is one object for the whole process, so what a test installs there has to be
 * cleared before the test ends.
 */
#include "LirabelUI/driving/DrivingIntentHandlers.h"
#include "LirabelUI/driving/DrivingRouteMonitor.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingOfferBanner.h"
#include "LirabelUI/reader/widgets/ReaderDriving.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "tests/driving/DrivingFixture.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using Item = ReaderToolbar::Item;

namespace {

// A reader over a two-page PDF whose services hold a driving mode over fakes.
struct ReaderRig {
    // The reader is given raw pointers to the locations, settings and mode held here. Members are
    // destroyed in reverse order, so declaring this first makes the reader go before them.
    DrivingRig driving;
    std::unique_ptr<ReaderView> reader;

    ReaderRig()
    {
        const QString path = driving.environment.path("book.pdf");
        TestPdfs::writeTextPdf(
            path, { QStringLiteral("Bonjour le monde. Phrase deux."), QStringLiteral("Phrase trois.") });
        // The 7 is the id that the tests pass to saveDigest: a digest saved under another id would
        // not join this book's queue.
        const ReadableFile file { 7, QUrl::fromLocalFile(path), QStringLiteral("PDF"),
            QStringLiteral("Le Livre") };
        ReaderServices services;
        services.locations = &driving.locations;
        services.settings = driving.settings.get();
        services.driving = driving.mode.get();
        reader = std::make_unique<ReaderView>(file, DrivingRig::book(), services);
        reader->resize(1000, 800);
        reader->show();
        QVERIFY(QTest::qWaitForWindowExposed(reader.get()));
        // The text source is not there as soon as the window is, so the constructor runs the event
        // loop until it is. A test can then start car mode on the page without racing the loading
        // of the PDF.
        QTRY_VERIFY(reader->hasTextSource());
    }

    ReaderDriving *car() const { return reader->driving(); }

    // Finds a language entry by its data rather than its title. An empty code stands for the entry
    // that carries no data, the book's own language; the section header is passed over because it
    // is not checkable. Returns null when the menu has no such entry.
    QAction *drivingOption(const std::optional<QString> &code) const
    {
        for (QAction *action : reader->toolbar()->drivingMenu()->actions()) {
            if (action->isCheckable()
                && (code ? action->data().toString() == *code : !action->data().isValid()))
                return action;
        }
        return nullptr;
    }
};

} // namespace

// The reader's car mode over the shared driving mode: the queue, the car
// screen, the "Écouter en" choice, the voice shortcuts and the offer banner.
class ReaderDrivingTests : public QObject
{
    Q_OBJECT
private slots:
    void carItemShowsTheCarScreenOverTheDigestsThenTheBook()
    {
        ReaderRig rig;
        // Saved before the trigger, since the queue is made when car mode starts: the digest and
        // the book give the two items expected below.
        rig.driving.saveDigest(7, DigestFormat::flash, 200);
        QAction *item = rig.reader->toolbar()->action(Item::driving);
        QVERIFY(item->isVisible());
        item->trigger();
        DrivingModeView *screen = rig.car()->carScreen();
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
        QCOMPARE(screen->windowModality(), Qt::WindowModal);
        QVERIFY(rig.driving.mode->isActive());
        const DrivingQueue &queue = rig.driving.mode->queue();
        QCOMPARE(queue.items.size(), qsizetype(2));
        QVERIFY(queue.items.first().isDigest());
        QCOMPARE(queue.items.last().title, QStringLiteral("Le Livre"));

        // The digest plays first; the book item reads the PDF from the page on screen.
        QTRY_COMPARE(rig.driving.narratorCount(), 1);
        rig.driving.mode->next();
        QTRY_COMPARE(rig.driving.narratorCount(), 2);
        // The load runs from the first sentence of page one to the only sentence of page two,
        // which shows that the text is cut into sentences and that reading goes on past the page
        // on screen.
        QCOMPARE(rig.driving.loads.last().first().text, QStringLiteral("Bonjour le monde."));
        QCOMPARE(rig.driving.loads.last().last().text, QStringLiteral("Phrase trois."));

        screen->exitButton()->click();
        // The mode ends within the click, so it is checked at once; the screen goes away later and
        // has to be waited for.
        QVERIFY(!rig.driving.mode->isActive());
        QTRY_VERIFY(!rig.car()->carScreen());
    }

    void nothingToPlayOpensNoCarScreen()
    {
        ReaderRig rig;
        // No digest is saved and both optional arguments are empty, so there is nothing to queue:
        // start returns false and must leave neither a screen nor an active mode behind.
        QVERIFY(!rig.car()->start(DrivingRig::book(), std::nullopt, std::nullopt));
        QVERIFY(!rig.car()->carScreen());
        QVERIFY(!rig.driving.mode->isActive());
    }

    void listeningLanguageIsStoredThenCarModeStarts_data()
    {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::newRow("Spanish") << std::optional<QString>(QStringLiteral("es"));
        QTest::newRow("the book's own") << std::optional<QString>();
    }
    void listeningLanguageIsStoredThenCarModeStarts()
    {
        QFETCH(std::optional<QString>, chosen);
        ReaderRig rig;
        // A language that neither row chooses, so that both "es" and the empty choice have to
        // change the stored value to pass.
        rig.driving.settings->setDrivingLanguage(QStringLiteral("de"));
        rig.driving.saveDigest(7, DigestFormat::flash, 200);
        QMenu *menu = rig.reader->toolbar()->drivingMenu();
        QVERIFY(menu->actions().first()->isSeparator());
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Écouter en"));
        QCOMPARE(rig.drivingOption(std::nullopt)->text(), QStringLiteral("Langue du livre"));
        QVERIFY(rig.drivingOption(QStringLiteral("de"))->isChecked());

        // One trigger does two things: it stores the choice and starts car mode. The entry is
        // looked up again afterwards, so the check holds whether the menu was rebuilt or only its
        // tick moved.
        rig.drivingOption(chosen)->trigger();
        QCOMPARE(rig.driving.settings->drivingLanguage(), chosen);
        QVERIFY(rig.drivingOption(chosen)->isChecked());
        QVERIFY(rig.car()->carScreen());
        QVERIFY(rig.driving.mode->isActive());
    }

    void voiceShortcutsReachDrivingModeUnderTheReadersToken_data()
    {
        QTest::addColumn<bool>("anotherScreenAfter");
        QTest::newRow("reader last") << false;
        QTest::newRow("another screen installed after") << true;
    }
    void voiceShortcutsReachDrivingModeUnderTheReadersToken()
    {
        QFETCH(bool, anotherScreenAfter);
        LirabelIntentBridge &bridge = LirabelIntentBridge::shared();
        ReaderRig rig;
        rig.driving.saveDigest(7, DigestFormat::flash, 200);
        // The owner is a bare address that serves as a token: the reader installs its handlers
        // under the address of its ReaderDriving object.
        QCOMPARE(bridge.owner(), static_cast<const void *>(rig.car()));
        QVERIFY(bridge.isConfigured());
        QVERIFY(!bridge.handlers().isListening());
        // With nothing heard in the reader, resume opens car mode, its screen showing it.
        QCOMPARE(bridge.handlers().pause(), VoiceIntentHandlers::Outcome::nothingLoaded);
        QCOMPARE(bridge.handlers().resume(), VoiceIntentHandlers::Outcome::done);
        QVERIFY(rig.car()->carScreen());
        QTRY_VERIFY(bridge.handlers().isListening());
        QCOMPARE(bridge.handlers().nowPlayingTitle(), rig.driving.mode->queue().items.first().title);
        // Pause pauses: the place is kept for resume.
        bridge.handlers().pause();
        QVERIFY(rig.driving.mode->isActive());
        QVERIFY(rig.driving.player->state().isPaused());

        // Only the address of this variable matters: it is a second token, different from the
        // reader's.
        int otherScreen = 0;
        if (anotherScreenAfter)
            bridge.install(&otherScreen, drivingIntentHandlers(nullptr));
        // Closing the reader takes its handlers off the bridge only while its own token is the
        // owner. When the other screen has installed since, that screen's handlers have to stay.
        rig.reader->reject();
        if (anotherScreenAfter) {
            QCOMPARE(bridge.owner(), static_cast<const void *>(&otherScreen));
            QVERIFY(bridge.isConfigured());
            // The token is the address of a local, and the bridge outlives this test, so it is
            // cleared before the variable goes out of scope.
            bridge.clear(&otherScreen);
        } else {
            QVERIFY(!bridge.isConfigured());
        }
    }

    void offerBannerShowsForAnotherBluetoothDeviceOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shows");
        QTest::newRow("car audio") << int(DrivingTrigger::Case::carAudio) << false;
        QTest::newRow("designated device") << int(DrivingTrigger::Case::designatedDevice) << false;
        QTest::newRow("other Bluetooth") << int(DrivingTrigger::Case::otherBluetooth) << true;
        QTest::newRow("none") << int(DrivingTrigger::Case::none) << false;
    }
    void offerBannerShowsForAnotherBluetoothDeviceOnly()
    {
        QFETCH(int, kind);
        QFETCH(bool, shows);
        ReaderRig rig;
        QVERIFY(!rig.car()->offerBanner());
        const QString name = QStringLiteral("Casque de Léa");
        const auto caseOf = DrivingTrigger::Case(kind);
        // The empty trigger is built without a device name; the other kinds all carry the same
        // one, so only the kind can decide whether the banner shows.
        rig.car()->routeMonitor()->setTrigger(
            caseOf == DrivingTrigger::Case::none ? DrivingTrigger::none() : DrivingTrigger { caseOf, name });
        QCOMPARE(bool(rig.car()->offerBanner()), shows);
        // The inset is visible exactly when the banner exists. isVisible also needs a shown
        // parent, which the rig provides by showing the reader.
        QCOMPARE(rig.car()->offerInset()->isVisible(), shows);
    }

    void offerBannerActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("designates");
        // Accepting opens car mode only, designating opens it and also stores the device name, and
        // dismissing does neither.
        QTest::newRow("accept") << "accept" << true << false;
        QTest::newRow("designate") << "designate" << true << true;
        QTest::newRow("dismiss") << "dismiss" << false << false;
    }
    void offerBannerActions()
    {
        QFETCH(QString, action);
        QFETCH(bool, opens);
        QFETCH(bool, designates);
        ReaderRig rig;
        rig.driving.saveDigest(7, DigestFormat::flash, 200);
        // The banner tells what driving mode holds: the book was prepared before.
        rig.driving.mode->prepare(DrivingRig::book(), {}, std::nullopt, false);
        rig.car()->routeMonitor()->setTrigger(DrivingTrigger::otherBluetooth(QStringLiteral("Clio")));
        DrivingOfferBanner *banner = rig.car()->offerBanner();
        QVERIFY(banner);
        if (action == "accept")
            banner->acceptButton()->click();
        else if (action == "designate")
            banner->designateButton()->click();
        else
            banner->closeButton()->click();
        // Any of the three answers uses up the offer for this route, which is what keeps the
        // banner from coming back below.
        QVERIFY(rig.car()->routeMonitor()->hasOfferedForCurrentRoute());
        QVERIFY(!rig.car()->offerBanner());
        QCOMPARE(bool(rig.car()->carScreen()), opens);
        // Only designating may write the name: after accept and dismiss the setting must still be
        // empty.
        QCOMPARE(rig.driving.settings->carDeviceName(),
            designates ? std::optional<QString>(QStringLiteral("Clio")) : std::nullopt);
        // Closing the car screen does not offer the same route again.
        if (opens) {
            rig.car()->carScreen()->exitButton()->click();
            QTRY_VERIFY(!rig.car()->carScreen());
            QVERIFY(!rig.car()->offerBanner());
        }
    }
};

LIRABEL_TEST(ReaderDrivingTests);
#include "tst_ReaderDriving.moc"
