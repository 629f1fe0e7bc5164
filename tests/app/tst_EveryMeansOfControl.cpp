/*
 * Starts the application afresh for a test row, brings it to the screen under test, works one
 * control there and then checks what the application holds: its settings, library source, playback
 * or stored location. The helpers build on each other: start() comes first, importBooks() needs
 * the window it makes, openSheet() needs the imported rows, and openReader() and openPlayer() go
 * through the sheet's open button. They share the window, app and env of the fixture, which live
 * between init() and cleanup(). Helpers that return a screen give null when a step times out, and
 * the test checks for it. The Calibre tests take their address and account from the fixture's
 * description of its servers.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookPositionBar.h"
#include "LirabelUI/library/widgets/AudiobookSleepMenu.h"
#include "LirabelUI/library/widgets/AudiobookSpeedMenu.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/widgets/WelcomeCalibrePage.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"

#include "tests/app/AppTestSupport.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// In milliseconds, for the two waits that need an answer from the server; QTRY macros without a
// timeout of their own give up after five seconds.
constexpr int serverTimeout = 60000;

// How a user works a control: the mouse, the keyboard, or an assistive
// tool (a screen reader) through the control's accessibility action.
enum class Means { mouse, keyboard, assistive };

// Null in two cases, a control with no accessible interface and one whose interface offers no
// actions, so callers check the result before use. The interface belongs to Qt's accessibility
// cache and is not to be deleted.
QAccessibleActionInterface *actionsOf(QObject *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->actionInterface() : nullptr;
}

// Works a button by means: a click, the key with the focus on it, or its
// action (Toggle for a check button, Press for the others).
void work(QAbstractButton *button, Means means, Qt::Key key = Qt::Key_Space)
{
    QVERIFY(button);
    switch (means) {
    case Means::mouse:
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    case Means::keyboard:
        // keyClick sends the key to the widget it is given, focused or not, so the focus is set as
        // a separate step, with the reason that the Tab key would give.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        return;
    case Means::assistive: {
        QAccessibleActionInterface *actions = actionsOf(button);
        QVERIFY(actions);
        // The state of the control decides: a checkable card or toolbar button is asked for
        // Toggle, a plain button such as one that opens a menu for Press.
        const QString action = button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                     : QAccessibleActionInterface::pressAction();
        // doAction returns nothing, so an action the control does not offer would show up only
        // later, as an effect that never came. Checking the names first makes the failure say
        // which actions there are.
        QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(',')));
        actions->doAction(action);
        return;
    }
    }
}

// To be called from a _data function: it declares the column that QFETCH(Means, means) reads and
// adds one row for each entry, named after it. The default list gives three rows; a test that
// needs fewer passes its own list.
void addMeans(const QList<Means> &all = { Means::mouse, Means::keyboard, Means::assistive })
{
    QTest::addColumn<Means>("means");
    for (const Means means : all) {
        const char *name = means == Means::mouse ? "mouse"
            : means == Means::keyboard           ? "keyboard"
                                                 : "assistive";
        QTest::newRow(name) << means;
    }
}

} // namespace

// Test data columns are stored by meta-type, so Means has to be declared as one. The macro
// specialises a Qt template and must stand at global scope, after the enum and outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Means)

// Every control the mouse works is worked the same by the keyboard and by an
// assistive tool's action, through the real window: choices act on their
// state, cards and chapters open, menus open, the slider seeks, typed-in
// fields enable their buttons, and the quit keys quit from any screen.
class EveryMeansOfControlTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    void start(std::function<void(AppSettings *)> prepare = {})
    {
        AppTestSupport::StartOptions options;
        // Leaves the welcome to each test: start() alone brings it up, while
        // start(completeWelcome), or a function that calls it among other settings, goes straight
        // to the library.
        options.welcomeDone = false;
        options.settings = std::move(prepare);
        QVERIFY(startApp(std::move(options)));
    }
    // Static, so that it can be handed to start() as it is and also be called from a lambda that
    // captures nothing.
    static void completeWelcome(AppSettings *settings) { settings->setHasCompletedWelcome(true); }
    static QJsonObject fixture()
    {
        // Without a description of the servers the result is an empty object. Looking up a missing
        // key in one gives an empty object or string again, so digest() is then empty too rather
        // than failing, and a test can check for that.
        const auto servers = AppTestSupport::fixtureServers();
        return servers ? *servers : QJsonObject();
    }
    static QJsonObject digest() { return fixture().value("servers").toObject().value("digest").toObject(); }

    LibraryView *library() const { return window->libraryView(); }

    // A PDF of two pages and a folder of three audio chapters, imported as
    // files opened from the desktop; returns once both are in the grid.
    void importBooks()
    {
        const QString pdf = env->path(QStringLiteral("Le vent.pdf"));
        TestPdfs::writeTextPdf(pdf,
            { QStringLiteral("Le vent soufflait sur la lande depuis le matin."),
                QStringLiteral("Les bergers rentraient leurs troupeaux avant la nuit.") },
            QStringLiteral("Le vent"));
        const QString folder = env->path(QStringLiteral("Contes"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &track : { QStringLiteral("01 Le loup.wav"), QStringLiteral("02 La chèvre.wav"),
                 QStringLiteral("03 Le renard.wav") }) {
            AudioFixtures::Recipe recipe;
            // Long enough for the seeks of the tests, to 5 and to 12 seconds, to stay inside the
            // first chapter.
            recipe.seconds = 20;
            const QString error = AudioFixtures::make(QDir(folder).filePath(track), recipe);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // The folder counts as one book, whatever its number of tracks: one PDF and one folder
        // make the two rows awaited below. The exact count holds because the grid is empty
        // beforehand.
        window->openFiles({ pdf, folder });
        QTRY_COMPARE_WITH_TIMEOUT(library()->gridModel()->rowCount(), 2, 30000);
    }
    // Finds a book by its format so that no test relies on the order of the grid. Gives the first
    // match, or -1 when there is none, which openSheet() turns into null.
    int rowWith(const QString &format) const
    {
        for (int row = 0; row < library()->gridModel()->rowCount(); ++row) {
            if (library()->gridModel()->book(row).formats.contains(format))
                return row;
        }
        return -1;
    }
    BookDetailView *openSheet(const QString &format)
    {
        const int row = rowWith(format);
        if (row < 0)
            return nullptr;
        library()->select(library()->gridModel()->book(row));
        BookDetailView *sheet = library()->bookSheet();
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer;
        // a sheet that is missing or does not reach the screen is therefore reported as null, for
        // the caller to verify.
        return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
    }
    // The sheet's ready book on screen: the reader or the player.
    template <typename Screen> Screen *openScreen(BookDetailView *sheet)
    {
        // The button is looked up again at each turn of the wait, because it may appear only some
        // time after the sheet does. The assignment inside the condition keeps the pointer found
        // by the last turn.
        QPushButton *open = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (open = sheet->findChild<QPushButton *>(QStringLiteral("open"))); }, 30000))
            return nullptr;
        QTest::mouseClick(open, Qt::LeftButton);
        // The outcome of the wait can be dropped: after a timeout the last lookup has left screen
        // null, and that is what the caller receives.
        Screen *screen = nullptr;
        (void)QTest::qWaitFor([&] { return (screen = AppTestSupport::visibleDialog<Screen>()); }, 10000);
        return screen;
    }
    ReaderView *openReader()
    {
        BookDetailView *sheet = openSheet(QStringLiteral("PDF"));
        ReaderView *reader = sheet ? openScreen<ReaderView>(sheet) : nullptr;
        // A visible reader is not enough: it is returned only once it has its text source, so a
        // test does not act on a document still being loaded.
        return reader && QTest::qWaitFor([&] { return reader->hasTextSource(); }, 30000) ? reader : nullptr;
    }
    AudiobookView *openPlayer()
    {
        BookDetailView *sheet = openSheet(QStringLiteral("AUDIOBOOK"));
        AudiobookView *player = sheet ? openScreen<AudiobookView>(sheet) : nullptr;
        // The player is likewise handed over only when its page() has become 2; one that stays on
        // another page for 30 seconds counts as not opened.
        return player && QTest::qWaitFor([&] { return player->page() == 2; }, 30000) ? player : nullptr;
    }

private slots:
    // Qt Test calls init and cleanup around each data row, not once per test function, so every
    // row enters its own home and starts its own application.
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    // The welcome's Calibre card adds the server step and takes it away again.
    void welcomeCalibreChoiceFollowsEveryMeans_data() { addMeans(); }
    void welcomeCalibreChoiceFollowsEveryMeans()
    {
        QFETCH(Means, means);
        start();
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QAbstractButton *forward = welcome->forwardButton();
        QTest::mouseClick(forward, Qt::LeftButton);
        auto *card = AppTestSupport::control(welcome, QStringLiteral("Une bibliothèque Calibre"));
        QVERIFY(card);
        QAbstractButton *back = AppTestSupport::control(welcome, QStringLiteral("Retour"));
        QVERIFY(back);

        // The first pass turns the card on, so forward must lead to the Calibre page; the second
        // turns it off, so forward must lead elsewhere. Forward and back are always clicked with
        // the mouse, which leaves the card as the one control that varies with the row.
        for (const bool wanted : { true, false }) {
            work(card, means);
            QTRY_COMPARE(card->isChecked(), wanted);
            QTest::mouseClick(forward, Qt::LeftButton);
            QTRY_COMPARE(welcome->calibrePage()->isVisible(), wanted);
            QTest::mouseClick(back, Qt::LeftButton);
            // The next pass works the card again, so it has to be back on screen first.
            QTRY_VERIFY(card->isVisible());
        }
    }

    // An assistive tool sets a field's text whole, without key presses: the
    // welcome's connection is still made, and the library's search follows.
    void fieldsSetWholeTakeEffect()
    {
        start();
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QAbstractButton *forward = welcome->forwardButton();
        QTest::mouseClick(forward, Qt::LeftButton);
        QAbstractButton *card = nullptr;
        QTRY_VERIFY((card = AppTestSupport::control(welcome, QStringLiteral("Une bibliothèque Calibre"))));
        QTest::mouseClick(card, Qt::LeftButton);
        QTest::mouseClick(forward, Qt::LeftButton);
        QLineEdit *address = nullptr;
        QTRY_VERIFY(
            (address = AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Adresse du serveur"))));
        QAbstractButton *test = AppTestSupport::control(welcome, QStringLiteral("Tester la connexion"));
        QVERIFY(test);
        // The button starts disabled while the address is empty. That makes the check after the
        // address is set meaningful: only the inserted text can have enabled it.
        QVERIFY(!test->isEnabled());

        // Expects an empty field: the text goes in at position 0, so anything already there would
        // stay behind it and fail the comparison. The accessibility interface changes the text as
        // setText does, with textChanged but no textEdited, so a screen that listened to the
        // latter alone would miss it.
        const auto type = [](QLineEdit *field, const QString &text) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
            QVERIFY(accessible && accessible->editableTextInterface());
            accessible->editableTextInterface()->insertText(0, text);
            QCOMPARE(field->text(), text);
        };
        type(address, digest().value("url").toString());
        QVERIFY(test->isEnabled());
        // Ticking this box brings up the user name and password fields, which is why the first of
        // them is awaited before anything is typed.
        work(AppTestSupport::control(welcome, QStringLiteral("Le serveur demande un identifiant")),
            Means::assistive);
        QLineEdit *user = nullptr;
        QTRY_VERIFY((user = AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Utilisateur"))));
        type(user, fixture().value("user").toString());
        type(AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Mot de passe")),
            fixture().value("password").toString());
        work(test, Means::assistive);
        QTRY_VERIFY_WITH_TIMEOUT(app->connection()->client(), serverTimeout);
        // The address must also have reached the settings, not just served for the connection.
        QCOMPARE(app->settings()->serverURLText(), digest().value("url").toString());

        // The library's search, once the welcome is over.
        for (int step = 0; step < 8 && forward->text() != QLatin1String("Commencer"); ++step)
            QTest::mouseClick(forward, Qt::LeftButton);
        // The loop above stops as soon as the button reads "Commencer", or after eight clicks, so
        // a welcome that never gets there cannot hang the test. This last click is the one that
        // finishes it, and the wait below confirms that the sheet is gone.
        QTest::mouseClick(forward, Qt::LeftButton);
        QTRY_VERIFY(!window->welcomeSheet());
        auto *search = AppTestSupport::control<QLineEdit>(library(), QStringLiteral("Rechercher"));
        QVERIFY(search);
        type(search, QStringLiteral("Prince"));
        // Compared at once, without a wait: the library's search text has to follow the field
        // within the same call.
        QCOMPARE(app->library()->searchText(), QStringLiteral("Prince"));
    }

    // The library's two sources, switched either way.
    void sourceSwitchFollowsEveryMeans_data() { addMeans(); }
    void sourceSwitchFollowsEveryMeans()
    {
        QFETCH(Means, means);
        QVERIFY2(!digest().isEmpty(), "the calibre-server fixture writes servers.json (run through ctest)");
        // The server and account are put in the settings as the application starts, so it connects
        // by itself and the test does not go through the welcome.
        start([](AppSettings *settings) {
            completeWelcome(settings);
            settings->setServerURLText(digest().value("url").toString());
            settings->setUsername(fixture().value("user").toString());
            settings->setPassword(fixture().value("password").toString());
        });
        QTRY_VERIFY_WITH_TIMEOUT(app->library()->calibre(), serverTimeout);
        // Nothing on this computer: the library shows the server's books.
        QTRY_COMPARE(app->library()->source(), UnifiedLibrary::Source::calibre);
        QTRY_VERIFY(AppTestSupport::control(library(), QStringLiteral("Sur l'appareil")));

        // The library stands on Calibre at this point, so the device button is worked first and
        // Calibre second. In the other order the first step would select what is already selected
        // and prove nothing.
        work(AppTestSupport::control(library(), QStringLiteral("Sur l'appareil")), means);
        QTRY_COMPARE(app->library()->source(), UnifiedLibrary::Source::onDevice);
        work(AppTestSupport::control(library(), QStringLiteral("Calibre")), means);
        QTRY_COMPARE(app->library()->source(), UnifiedLibrary::Source::calibre);
    }

    // A card opens its book's sheet: a click, Enter on the card, or its Press action.
    void cardOpensItsSheetByEveryMeans_data() { addMeans(); }
    void cardOpensItsSheetByEveryMeans()
    {
        QFETCH(Means, means);
        start(completeWelcome);
        importBooks();
        LibraryGridView *grid = library()->grid();
        const int row = rowWith(QStringLiteral("PDF"));
        const QModelIndex card = library()->gridModel()->index(row);
        // visualRect gives a place relative to the viewport, which may lie outside it for a card
        // further down; scrolling first makes its centre a point that can be clicked. The click
        // then goes to the viewport, in whose coordinates that point is.
        grid->scrollTo(card);
        switch (means) {
        case Means::mouse:
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(card).center());
            break;
        case Means::keyboard:
            // An item view that gains focus with no current item may pick one itself. Setting the
            // current card afterwards makes sure that Enter falls on the one wanted.
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentIndex(card);
            QTest::keyClick(grid, Qt::Key_Return);
            break;
        case Means::assistive: {
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(grid);
            QVERIFY(list);
            // One accessible child for each row is what lets child(row) below stand for the same
            // book as the model's row.
            QCOMPARE(list->childCount(), library()->gridModel()->rowCount());
            QAccessibleInterface *item = list->child(row);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->text(QAccessible::Name),
                library()->gridModel()->data(card, Qt::AccessibleTextRole).toString());
            QVERIFY(item->actionInterface());
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        }
        QTRY_VERIFY(library()->bookSheet() && library()->bookSheet()->isVisible());
        // Whichever way the sheet was opened, the card is left as the current one, so the keyboard
        // would go on from it.
        QCOMPARE(grid->currentIndex().row(), row);
    }

    // The menus behind the library's "Ajouter" and the player's speed and
    // sleep-timer buttons open without a mouse too.
    // A combo box's list is there to read only while it is open: closed, its
    // entries would read as shown, piled at the screen's corner.
    void aClosedListLeavesNothingToRead()
    {
        start(completeWelcome);
        auto *sort = library()->findChild<QComboBox *>();
        QVERIFY(sort);
        // The sort picker, which the server's catalogue shows.
        sort->parentWidget()->show();
        // This one interface is questioned before, during and after the popup, so its child count
        // has to follow the list's state: 0, then 1, then 0 again.
        QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(sort);
        QCOMPARE(combo->childCount(), 0);
        sort->showPopup();
        QTRY_COMPARE(combo->childCount(), 1);
        QCOMPARE(combo->child(0)->role(), QAccessible::List);
        // The entries are children of the list, one for each item of the combo box; the combo box
        // itself has just the list as its child.
        QCOMPARE(combo->child(0)->childCount(), sort->count());
        sort->hidePopup();
        QTRY_COMPARE(combo->childCount(), 0);
    }

    void buttonMenusOpenByEveryMeans_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Means>("means");
        // Three buttons by three means make nine rows, named like "Ajouter by mouse".
        for (const QString &button : { QStringLiteral("Ajouter"), QStringLiteral("Vitesse"),
                 QStringLiteral("Minuterie de sommeil") }) {
            for (const Means means : { Means::mouse, Means::keyboard, Means::assistive }) {
                const char *by = means == Means::mouse ? "mouse"
                    : means == Means::keyboard         ? "keyboard"
                                                       : "assistive";
                QTest::addRow("%s by %s", qPrintable(button), by) << button << means;
            }
        }
    }
    void buttonMenusOpenByEveryMeans()
    {
        QFETCH(QString, button);
        QFETCH(Means, means);
        start(completeWelcome);
        // "Ajouter" is in the library and needs no book. The other two buttons are in the player,
        // so for them the books are imported and the player opened first.
        QWidget *screen = library();
        if (button != QLatin1String("Ajouter")) {
            importBooks();
            screen = openPlayer();
            QVERIFY(screen);
        }
        QAbstractButton *control = AppTestSupport::control(screen, button);
        QVERIFY2(control, qPrintable(button));
        QMenu *menu = ButtonMenu::of(control);
        QVERIFY(menu);
        // In the player Space plays and pauses; Enter presses the focused button.
        work(control, means, screen == library() ? Qt::Key_Space : Qt::Key_Return);
        QTRY_VERIFY(menu->isVisible());
        // Being visible is not all: the menu must be the active popup, the one that receives the
        // keys.
        QCOMPARE(QApplication::activePopupWidget(), menu);
        QVERIFY(!menu->actions().isEmpty());
        // An open popup keeps hold of the mouse and keyboard, so it is closed before the
        // application is taken down.
        menu->close();
    }

    // Setting the audiobook slider seeks, as a drag does; playback moving the
    // knob never does.
    void sliderSeeksByEveryMeans_data()
    {
        QTest::addColumn<Means>("means");
        QTest::addColumn<double>("seconds");
        // One press of the right arrow has to move playback by five seconds, from 0 to 5.0.
        QTest::newRow("keyboard") << Means::keyboard << 5.0; // one step
        QTest::newRow("assistive") << Means::assistive << 12.0;
    }
    void sliderSeeksByEveryMeans()
    {
        QFETCH(Means, means);
        QFETCH(double, seconds);
        start(completeWelcome);
        importBooks();
        AudiobookView *player = openPlayer();
        QVERIFY(player);
        QSlider *slider = player->positionBar()->slider();
        QTRY_VERIFY(slider->isEnabled());
        // Both rows start from zero, so the seconds in the table are at once the step made and the
        // position reached.
        QCOMPARE(player->positionBar()->elapsedLabel()->text(), QStringLiteral("0:00"));
        if (means == Means::keyboard) {
            slider->setFocus(Qt::TabFocusReason);
            QTest::keyClick(slider, Qt::Key_Right);
        } else {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider);
            QVERIFY(accessible && accessible->valueInterface());
            // The slider counts in tenths of a second: 12.0 seconds is set as 120.
            accessible->valueInterface()->setCurrentValue(int(seconds * 10));
        }
        // The tolerance is half a slider unit, so a seek that landed one unit off, at 11.9 instead
        // of 12.0, would fail.
        QTRY_VERIFY2(qAbs(player->playback()->displayedSeconds() - seconds) < 0.05,
            qPrintable(QString::number(player->playback()->displayedSeconds())));
        // The seconds are padded to two digits: 5 gives "0:05" and 12 gives "0:12". The fixed "0:"
        // holds for positions under a minute.
        QTRY_COMPARE(player->positionBar()->elapsedLabel()->text(),
            QStringLiteral("0:%1").arg(int(seconds), 2, 10, QLatin1Char('0')));
        // A screen reader says the time the labels show, never the slider's tenths of a second.
        const QString spoken = QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Description);
        // For the first row the description has to begin with "0:05 sur 0:". The chapter's length
        // after that is left open, apart from being under a minute.
        QVERIFY2(spoken.startsWith(player->positionBar()->elapsedLabel()->text() + QStringLiteral(" sur 0:")),
            qPrintable(spoken));
        // The seek must have moved within the first chapter and not on to another track.
        QCOMPARE(player->playback()->currentPosition().track, 0);
    }

    // The reader's "Bilingue" shows its pane and takes it away, and the mark
    // agrees with the pane.
    void bilingualFollowsEveryMeans_data() { addMeans({ Means::mouse, Means::assistive }); }
    void bilingualFollowsEveryMeans()
    {
        QFETCH(Means, means);
        start(completeWelcome);
        importBooks();
        ReaderView *reader = openReader();
        QVERIFY(reader);
        // The toolbar makes the button for its action itself, so it is fetched through the action.
        // It could be hidden in the toolbar's overflow on a narrow window, hence the check that it
        // is visible before it is worked.
        auto *bilingual = qobject_cast<QToolButton *>(
            reader->toolbar()->widgetForAction(reader->toolbar()->action(ReaderToolbar::Item::bilingual)));
        QVERIFY(bilingual && bilingual->isVisible());
        for (const bool shown : { true, false }) {
            work(bilingual, means);
            // The pane may not exist until it is first asked for, and a missing pane counts as a
            // hidden one.
            QTRY_COMPARE(reader->translationPane() && reader->translationPane()->isVisible(), shown);
            QCOMPARE(bilingual->isChecked(), shown);
            // The button and its action each carry a checked state, and both are compared with the
            // pane so that neither can drift from it.
            QCOMPARE(reader->toolbar()->action(ReaderToolbar::Item::bilingual)->isChecked(), shown);
        }
    }

    // Ctrl+Q in the reader or the player closes it, writing where the user
    // is, and then the window.
    void quitKeysQuitFromABookScreen_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("reader") << QStringLiteral("PDF");
        QTest::newRow("player") << QStringLiteral("AUDIOBOOK");
    }
    void quitKeysQuitFromABookScreen()
    {
        QFETCH(QString, format);
        start(completeWelcome);
        importBooks();
        // Taken before the screen opens: its id is the key to the stored location, which is read
        // once the window has closed.
        const LibraryBook book = library()->gridModel()->book(rowWith(format));
        QDialog *screen = nullptr;
        if (format == QLatin1String("PDF")) {
            ReaderView *reader = openReader();
            QVERIFY(reader);
            reader->pdfReader()->controller()->goTo(1);
            QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), 1);
            screen = reader;
        } else {
            AudiobookView *player = openPlayer();
            QVERIFY(player);
            // Seeking waits until the slider is enabled, and the quit key until the seek shows, so
            // the position to be written is known.
            QTRY_VERIFY(player->positionBar()->slider()->isEnabled());
            player->playback()->seekWithinChapter(12);
            QTRY_VERIFY(qAbs(player->playback()->displayedSeconds() - 12) < 0.05);
            screen = player;
        }
        // Closing may delete the screen or merely hide it. The guarded pointer turns null in the
        // first case, so the check after quitting accepts both without touching a deleted object.
        QPointer<QDialog> alive(screen);
        screen->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), screen);
        // The key goes to the widget that has the focus in the screen, as a user's would, or to
        // the screen itself when none has.
        QWidget *focus = screen->focusWidget() ? screen->focusWidget() : screen;
        QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);

        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!alive || !alive->isVisible());
        QVERIFY(!library()->bookSheet() || !library()->bookSheet()->isVisible());
        // Read only after the window has gone, so what is found is what closing wrote. The PDF
        // gives "1", the page gone to above; the audiobook gives "audio:0@12", track 0 at 12
        // seconds.
        const auto location = app->services().locations->location(book.id, format);
        QVERIFY(location);
        if (format == QLatin1String("PDF"))
            QCOMPARE(location->locator, QStringLiteral("1"));
        else
            QCOMPARE(location->locator, QStringLiteral("audio:0@12")); // exactly where it stood
    }
};

LIRABEL_TEST(EveryMeansOfControlTests);

#include "tst_EveryMeansOfControl.moc"
