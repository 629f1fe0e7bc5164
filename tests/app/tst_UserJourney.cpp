/*
 * Drives the application through its own widgets, by clicks, keys and menu choices, and checks
 * after each action what the window, the library and the server then hold. The work sits in
 * private step methods; a test slot replays the steps it depends on and then runs its own. Steps
 * pass state on through a few members, through the chosen library source and, between reading and
 * listening, through a reader left open, so their order matters. Results mostly arrive later in
 * the event loop, which is why the checks poll with a timeout. init gives a slot a new home and
 * resets the server's books.
 */
#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLSessionTransport.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/widgets/WelcomeCalibrePage.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// In milliseconds, as QSignalSpy::wait and the QTRY macros take it. It bounds the waits for the
// server and also the wait for speech to start.
constexpr int serverTimeout = 60000;
// A conversion on calibre-server starts a worker process of its own.
constexpr int conversionTimeout = 240000;

// These three are books on the server. Look-ups compare the whole title, so accents and signs must
// match exactly.
const QString prince = QStringLiteral("Le Petit Prince");
const QString cplusplus = QStringLiteral("C++ en pratique");
const QString carnet = QStringLiteral("Carnet de route");
// These two are put into the library by the journey itself: the first names the folder of tracks,
// the second is given to the PDF as it is written, and the grid must show both as titles.
const QString audiobookTitle = QStringLiteral("Contes du soir");
const QString draftTitle = QStringLiteral("Brouillon à retirer");

// What a failed look-up saw: the visible buttons and labels under root.
QByteArray shown(QWidget *root)
{
    QStringList texts;
    // A null root gives an empty text, so the message can be built whether or not there is a
    // widget to describe.
    if (root) {
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
            if (button->isVisible())
                texts << QStringLiteral("[%1]").arg(button->text());
        }
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
    }
    return texts.join(QLatin1Char(' ')).toUtf8();
}

// Chooses the entry named text in the next popup menu that opens (a menu
// button's, a context menu's); menus run their own event loop, so the
// choice is armed before the click that opens them.
void chooseInNextMenu(QObject *context, const QString &text)
{
    // A repeating timer is used because the click that opens the menu may not return until the
    // menu closes, while timers still fire in the menu's loop. It keeps ticking until a popup menu
    // is found or context is destroyed, so arm it just before an action that does open one.
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [timer, text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the click, because the chosen action may run a loop of its own, such as a
        // dialog's, in which a ticking timer would look for another menu. The timer is running
        // this very lambda, hence deleteLater and not delete.
        timer->stop();
        timer->deleteLater();
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            // The whole text must match, including a final ellipsis character where the entry has
            // one.
            if (action->text() == text) {
                // actionGeometry is in the menu's own coordinates, which is what mouseClick
                // expects. The loop is left right after, since the click can close the menu.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        qWarning("no menu entry \"%s\"", qPrintable(text));
        // Closing the menu ends its event loop, so the caller gets control back and fails on its
        // own next check instead of hanging.
        menu->close();
    });
    timer->start();
}

} // namespace

using AppTestSupport::visibleDialog;

// The application as a user tries it, start to finish, in the real main
// window against the Digest calibre-server of the fixture: the welcome and
// the connection, browsing and searching, a PDF read, highlighted and
// heard, a conversion on the server, an audiobook folder imported and
// played, a book removed, and a restart that finds everything as left.
// Each step builds on earlier ones and checks what it needs first; each slot
// takes the steps its own builds on, from a home of its own.
class UserJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QJsonObject fixture;
    // The Digest entry of the fixture, read here for its url; the user and password stand at the
    // top level of fixture.
    QJsonObject digest;
    // What a restart must find again.
    int princePageLeft = -1;
    // Path of the draft's file inside the library, noted before the removal so that its absence
    // can be checked then and again after the restart.
    QString draftFile;
    // Read from the grid while the local books are shown; after the restart it is the key to the
    // stored listening place.
    std::optional<qint64> audiobookID;

    // Asked of window at each call and not kept, so no pointer from before quitApp is used after
    // the next start.
    LibraryView *library() const { return window->libraryView(); }

    // The Digest server under the name "localhost": the keychain keeps the
    // password per user and host, and the suites running beside this one
    // store, replace and delete the password of the same user at 127.0.0.1.
    QString journeyAddress() const
    {
        // Only the host is swapped. The scheme, port and path of the fixture's URL stay, so the
        // same server is reached.
        QUrl url(digest.value("url").toString());
        url.setHost(QStringLiteral("localhost"));
        return url.toString();
    }
    LibraryGridModel *grid() const { return library()->gridModel(); }

    // The application over the journey's user defaults, its window shown and started.
    void startApplication()
    {
        // Also passed as false on the restart, where no welcome may appear: what the first run
        // stored has to decide that.
        AppTestSupport::StartOptions options;
        options.welcomeDone = false;
        QVERIFY(startApp(std::move(options)));
    }

    // Titles in row order, which lets the sort checks compare positions in this list.
    QStringList gridTitles() const
    {
        QStringList titles;
        for (int row = 0; row < grid()->rowCount(); ++row)
            titles.append(grid()->book(row).title);
        return titles;
    }
    // Gives -1 when no card has the title; the checks below use that both to wait for a book and
    // to see it gone.
    int rowOf(const QString &title) const { return gridTitles().indexOf(title); }

    // Runs action and waits for the catalogue's load it starts.
    bool awaitCatalogue(const std::function<void()> &action)
    {
        // There is no catalogue before a server connection is applied, and then the action is not
        // run at all.
        LibraryStore *catalogue = app->library()->calibre();
        if (!catalogue)
            return false;
        // The spy is set up before the action so that a load finishing inside it is counted.
        // wait() alone would look for a further signal and time out in that case. False means that
        // no load ended in time.
        QSignalSpy finished(catalogue, &LibraryStore::loadFinished);
        action();
        return finished.count() > 0 || finished.wait(serverTimeout);
    }

    // Returns right after the click, without waiting for the grid to change, so callers poll for
    // the row or the row count they need.
    void chooseSource(const QString &title)
    {
        QAbstractButton *button = AppTestSupport::control(library(), title);
        QVERIFY2(button, qPrintable(title));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Clicks the card of title and returns the sheet it opens.
    BookDetailView *openSheet(const QString &title)
    {
        // The title must already be in the grid. Callers make sure of that first and check the
        // returned sheet for null.
        return AppTestSupport::clickCard(*library(), rowOf(title));
    }
    void closeSheet() { AppTestSupport::closeSheet(*library()); }

    // Presses "Lire (PDF)" on the sheet and waits for the document.
    ReaderView *openReader(BookDetailView *sheet)
    {
        // This button stands on the sheet once the PDF is on the device; before that the sheet
        // offers the download instead, and the result here is null.
        QAbstractButton *read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)"));
        if (!read)
            return nullptr;
        QTest::mouseClick(read, Qt::LeftButton);
        // Set anew on each poll, so it follows the dialog visible at that moment. A visible dialog
        // is not enough: the pages must be counted and the text source present, as later steps
        // turn pages, select text and listen.
        ReaderView *reader = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                reader = visibleDialog<ReaderView>();
                return reader && reader->pdfReader() && reader->pdfReader()->controller()
                    && reader->pdfReader()->controller()->pageCount() > 0 && reader->hasTextSource();
            },
            30000);
        // The wait's own result is dropped, so the state is tested again here: after a timeout,
        // reader may be null or still without its text.
        return reader && reader->hasTextSource() ? reader : nullptr;
    }
    void closeReader(ReaderView *reader)
    {
        // Becomes null if closing deletes the dialog, so the wait below accepts both a hidden
        // reader and a deleted one without touching freed memory.
        QPointer<ReaderView> alive(reader);
        QToolButton *close = qobject_cast<QToolButton *>(
            reader->toolbar()->widgetForAction(reader->toolbar()->action(ReaderToolbar::Item::close)));
        QVERIFY(close && close->isVisible());
        QCOMPARE(close->text(), QStringLiteral("Fermer"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!alive || !alive->isVisible());
        // The sheet must also have left its reading state before the caller opens the book again
        // or closes the sheet.
        QTRY_VERIFY(!library()->bookSheet()->reading());
    }
    // page counts from 0. The annotations come from the document open in the view, so a PDF must
    // be loaded; other kinds of annotation are passed over.
    static QList<PdfAnnotation> highlightsOn(ReaderView *reader, int page)
    {
        QList<PdfAnnotation> found;
        const auto annotations = reader->pdfReader()->pdfView()->document()->annotations(page);
        for (const PdfAnnotation &annotation : annotations) {
            if (annotation.subtype == QLatin1String("Highlight"))
                found.append(annotation);
        }
        return found;
    }

    // Picks paths in the importer's file dialog, as typed in its name field.
    void pickInImporter(const QString &entry, const QString &path)
    {
        QToolButton *add = library()->findChild<QToolButton *>(QStringLiteral("add"));
        QVERIFY(add && add->isVisible());
        QCOMPARE(add->accessibleName(), QStringLiteral("Ajouter"));
        // Armed before the click, since the button's menu may hold the click until an entry is
        // chosen.
        chooseInNextMenu(this, entry);
        QTest::mouseClick(add, Qt::LeftButton);
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = visibleDialog<QFileDialog>()));
        QCOMPARE(picker->objectName(), QStringLiteral("importPicker"));
        // fileNameEdit and buttonBox are the names of the inner widgets of Qt's own file dialog. A
        // native system dialog has no such children, so these look-ups need the Qt one.
        auto *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // Setting the text emits textChanged, upon which the dialog can enable its accept button;
        // that is checked before the click below.
        name->setText(path);
        auto *buttons = picker->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(buttons);
        // Found by role and not by label, because the button's text varies with the dialog's mode
        // and language.
        QPushButton *accept = nullptr;
        for (QAbstractButton *button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(accept && accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
        // Waits until the dialog is gone, so that a later call cannot take this picker for its
        // own.
        QTRY_VERIFY(!visibleDialog<QFileDialog>());
    }

    // Talks to the server through a client of its own, before the application starts, and reads
    // the results back so that a reset that did not take effect shows here and not halfway through
    // a journey.
    void resetServerBooks()
    {
        // The book converted here may keep its EPUB from an earlier run on the
        // same server: take it away so the sheet converts again.
        const CalibreKit::CalibreServer server { QUrl(digest.value("url").toString()),
            CalibreKit::CalibreServer::Credentials {
                fixture.value("user").toString(), fixture.value("password").toString() },
            std::nullopt };
        const CalibreKit::CalibreClient client(
            server, std::make_shared<CalibreKit::URLSessionTransport>(30.0));
        const auto found = client.search(QStringLiteral("title:\"%1\"").arg(carnet), 0, 1, "title", "asc");
        // Guarantees an element for front() on the next line; no match would otherwise read past
        // an empty list.
        QCOMPARE(found.bookIDs.size(), 1);
        const qint64 id = found.bookIDs.front();
        // The format is removed only where the server lists it, so a first run on a new server
        // passes through unchanged.
        if (client.book(id).formats.contains(QStringLiteral("EPUB")))
            client.cdbCommand(QStringLiteral("remove_format"),
                { CalibreKit::JSONValue(id), CalibreKit::JSONValue("EPUB") });
        // Exactly one format may remain: the conversion step expects TXTZ as the sheet's sole file
        // and the button that converts it to EPUB.
        QCOMPARE(client.book(id).formats, QStringList { QStringLiteral("TXTZ") });

        // The journeys beside this one read the same book on the same
        // account: wipe the places they left there, so it opens at its start.
        const auto princeFound
            = client.search(QStringLiteral("title:\"%1\"").arg(prince), 0, 1, "title", "asc");
        QCOMPARE(princeFound.bookIDs.size(), 1);
        const qint64 princeID = princeFound.bookIDs.front();
        // The loop walks the places as fetched once, one record per device, so erasing them on the
        // server meanwhile does not disturb it.
        for (const CalibreKit::ReadingPosition &place :
            client.readingPositions(princeID, QStringLiteral("PDF"))) {
            CalibreKit::ReadingPosition erase;
            erase.device = place.device;
            erase.cfi = QString(); // calibre-server deletes a device's record on an empty place
            erase.posFrac = 0.0;
            client.setReadingPosition(princeID, QStringLiteral("PDF"), erase);
        }
        // The reading step relies on this when it expects the book to open on page 0.
        QVERIFY(client.readingPositions(princeID, QStringLiteral("PDF")).isEmpty());
    }

private slots:
    void initTestCase()
    {
        const auto document = AppTestSupport::fixtureServers();
        QVERIFY2(document, "the calibre-server fixture writes servers.json (run through ctest)");
        fixture = *document;
        digest = fixture.value("servers").toObject().value("digest").toObject();
    }
    // Each slot starts from a home of its own and the server's books as the
    // journey first finds them.
    void init()
    {
        enterHome();
        // -1 stands for no page left yet; the restart step checks for 0 or more before it
        // compares.
        princePageLeft = -1;
        draftFile.clear();
        audiobookID.reset();
        // The server and its books outlive a slot, unlike the home, so what an earlier slot
        // converted or read there must be undone each time.
        resetServerBooks();
    }
    // QtTest runs this after a failed slot too, so a journey broken off midway still leaves its
    // home.
    void cleanup() { QVERIFY(leaveHome()); }

    void firstStartConnectsThroughTheWelcome() { connectThroughTheWelcome(); }
    void browsesThreeSortsAndSearches()
    {
        // A QVERIFY that fails inside a step returns from that step alone. The steps that later
        // code depends on therefore go through JOURNEY_STEP, while the last one, with nothing
        // after it, is called plainly.
        JOURNEY_STEP(connectThroughTheWelcome());
        browseThreeSortsAndSearch();
    }
    void readsHighlightsAndReopensAPdf()
    {
        JOURNEY_STEP(connectThroughTheWelcome());
        readHighlightAndReopenAPdf();
    }
    void listensToAPageAndStops()
    {
        JOURNEY_STEP(connectThroughTheWelcome());
        // Leaves the reader open on the page it turned to, which is where listening starts.
        JOURNEY_STEP(readHighlightAndReopenAPdf());
        listenToAPageAndStop();
    }
    void convertsABookOnTheServer()
    {
        JOURNEY_STEP(connectThroughTheWelcome());
        convertABookOnTheServer();
    }
    void importsAnAudiobookFolderAndPlaysIt()
    {
        JOURNEY_STEP(connectThroughTheWelcome());
        importAnAudiobookFolderAndPlayIt();
    }
    void removesABookAfterConfirming()
    {
        JOURNEY_STEP(connectThroughTheWelcome());
        // Needed for more than the audiobook: it also switches the library to the books on the
        // device, where the draft's card is then looked for.
        JOURNEY_STEP(importAnAudiobookFolderAndPlayIt());
        removeABookAfterConfirming();
    }
    void restartFindsEverythingAsLeft()
    {
        // The conversion is left out, as the restart checks nothing that comes from it.
        JOURNEY_STEP(connectThroughTheWelcome());
        JOURNEY_STEP(readHighlightAndReopenAPdf());
        JOURNEY_STEP(listenToAPageAndStop());
        JOURNEY_STEP(importAnAudiobookFolderAndPlayIt());
        JOURNEY_STEP(removeABookAfterConfirming());
        restartAndFindEverythingAsLeft();
    }

private:
    // The journey's steps, in the order the user takes them.

    void connectThroughTheWelcome()
    {
        startApplication();
        QTRY_VERIFY(window->welcomeSheet() && window->welcomeSheet()->isVisible());
        WelcomeView *welcome = window->welcomeSheet();
        // The same button serves through the whole welcome; its text turns to "Commencer" at the
        // last step, which the loop below looks for.
        QAbstractButton *forward = welcome->forwardButton();
        QCOMPARE(forward->accessibleName(), QStringLiteral("Suivant"));

        // The sources step: the Calibre library too, which adds the server step.
        QTest::mouseClick(forward, Qt::LeftButton);
        QAbstractButton *calibreCard
            = AppTestSupport::control(welcome, QStringLiteral("Une bibliothèque Calibre"));
        QVERIFY(calibreCard);
        QTest::mouseClick(calibreCard, Qt::LeftButton);
        QTest::mouseClick(forward, Qt::LeftButton);

        auto *address = AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Adresse du serveur"));
        QVERIFY(address);
        QTest::keyClicks(address, journeyAddress());
        // Ticked before the user and password fields are looked up, since they belong to this
        // choice.
        QAbstractButton *identify
            = AppTestSupport::control(welcome, QStringLiteral("Le serveur demande un identifiant"));
        QVERIFY(identify);
        QTest::mouseClick(identify, Qt::LeftButton);
        auto *user = AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Utilisateur"));
        auto *password = AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Mot de passe"));
        QVERIFY(user && password);
        QTest::keyClicks(user, fixture.value("user").toString());
        QTest::keyClicks(password, fixture.value("password").toString());
        QAbstractButton *test = AppTestSupport::control(welcome, QStringLiteral("Tester la connexion"));
        QVERIFY(test && test->isEnabled());
        QTest::mouseClick(test, Qt::LeftButton);
        // A successful test makes the client while the welcome is still open. The library has its
        // catalogue only after the welcome ends, which is checked further down.
        QTRY_VERIFY_WITH_TIMEOUT(app->connection()->client(), serverTimeout);
        QVERIFY(!welcome->calibrePage()->statusText()->isVisible());

        // On to "Commencer", which ends the welcome and applies the connection.
        for (int step = 0; step < 8 && forward->text() != QLatin1String("Commencer"); ++step)
            QTest::mouseClick(forward, Qt::LeftButton);
        // The loop gives up after 8 presses, so a label that does not come fails here instead of
        // looping for ever. The number of welcome steps is thus not fixed by this test.
        QCOMPARE(forward->text(), QStringLiteral("Commencer"));
        QTest::mouseClick(forward, Qt::LeftButton);
        // The window gives null for the sheet again once the welcome is over, so the pointers
        // taken from it above must not be used from here on.
        QTRY_VERIFY(!window->welcomeSheet());
        QVERIFY(app->settings()->hasCompletedWelcome());
        QTRY_VERIFY(app->library()->calibre());
        // Nothing is on this computer yet: the library turns to the server's books.
        QCOMPARE(app->library()->source(), UnifiedLibrary::Source::calibre);
        // The fixture's library holds five books; the later steps count on all five being loaded.
        QTRY_COMPARE_WITH_TIMEOUT(grid()->rowCount(), 5, serverTimeout);
        QVERIFY(gridTitles().contains(prince));
    }

    void browseThreeSortsAndSearch()
    {
        QVERIFY(app->library()->calibre());
        auto *sort = AppTestSupport::control<QComboBox>(library(), QStringLiteral("Trier"));
        QVERIFY(sort);
        QCOMPARE(sort->count(), 3);
        // Starts from the first entry, so that one Down per further step visits all three. No load
        // is awaited here: if that entry is already current, the key changes nothing and no load
        // would come.
        QTest::keyClick(sort, Qt::Key_Home);
        QSet<int> seen;
        for (int step = 0; step < sort->count(); ++step) {
            if (step > 0)
                QVERIFY(awaitCatalogue([&] { QTest::keyClick(sort, Qt::Key_Down); }));
            // The sort is read from the entry's data and not from its position, so the entries may
            // be reordered without changing the checks.
            const auto chosen = static_cast<LibraryStore::Sort>(sort->currentData().toInt());
            QTRY_COMPARE(app->library()->calibre()->sort(), chosen);
            seen.insert(int(chosen));
            QTRY_COMPARE_WITH_TIMEOUT(grid()->rowCount(), 5, serverTimeout);
            const QStringList titles = gridTitles();
            switch (chosen) {
            case LibraryStore::Sort::recentlyAdded: {
                // Newest first, compared in neighbouring pairs on the catalogue's own list. Equal
                // dates pass: dates 3, 3, 1 are in order, while 1, 3 fails at i = 1. Both
                // timestamps are checked before they are dereferenced.
                const auto &books = app->library()->calibre()->books();
                for (int i = 1; i < books.size(); ++i) {
                    QVERIFY(books[i - 1].timestamp && books[i].timestamp);
                    QVERIFY(*books[i - 1].timestamp->date >= *books[i].timestamp->date);
                }
                break;
            }
            case LibraryStore::Sort::title:
                // Articles count in this order: "Le Petit Prince" comes before "Les Misérables"
                // because the space after "Le" sorts before the "s". Sorted under P and M instead,
                // the two would be the other way round.
                QVERIFY(titles.indexOf(prince) < titles.indexOf(QStringLiteral("Les Misérables")));
                QVERIFY(titles.indexOf(cplusplus) < titles.indexOf(prince));
                break;
            case LibraryStore::Sort::author:
                // Hugo, Saint-Exupéry, Stroustrup, Verne.
                QVERIFY(titles.indexOf(QStringLiteral("Les Misérables")) < titles.indexOf(prince));
                QVERIFY(titles.indexOf(prince) < titles.indexOf(cplusplus));
                QVERIFY(titles.indexOf(cplusplus) < titles.indexOf(carnet));
                break;
            }
            QCOMPARE(library()->findChild<QLabel *>("countLine")->text(), QStringLiteral("5 sur 5 livres"));
        }
        // A set drops repeats, so a size of 3 shows that the combo box really moved at each step
        // and offered three different sorts.
        QCOMPARE(seen.size(), 3);

        auto *search = AppTestSupport::control<QLineEdit>(library(), QStringLiteral("Rechercher"));
        QVERIFY(search);
        QTest::mouseClick(search, Qt::LeftButton);
        // The plus signs are the point of this term: in a URL query a bare plus can be read as a
        // space, so they have to be encoded to reach the server.
        QTest::keyClicks(search, QStringLiteral("C++"));
        // The Return key starts the search, so the load is awaited around it and not around the
        // typing.
        QVERIFY(awaitCatalogue([&] { QTest::keyClick(search, Qt::Key_Return); }));
        QTRY_COMPARE(gridTitles(), QStringList { cplusplus });
        QCOMPARE(library()->findChild<QLabel *>("countLine")->text(), QStringLiteral("1 sur 1 livre"));

        // Emptying the field brings every book back.
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(search, Qt::Key_Backspace);
        QVERIFY(awaitCatalogue([&] { QTest::keyClick(search, Qt::Key_Return); }));
        QTRY_COMPARE(grid()->rowCount(), 5);
    }

    void readHighlightAndReopenAPdf()
    {
        // Needs the server's books in the grid, as the connection step leaves them.
        BookDetailView *sheet = openSheet(prince);
        QVERIFY(sheet);
        // Offered because the slot's home is new and the PDF is not on the device yet.
        QAbstractButton *download = AppTestSupport::control(sheet, QStringLiteral("Télécharger et lire"));
        QVERIFY2(download && download->isEnabled(), shown(sheet).constData());
        QTest::mouseClick(download, Qt::LeftButton);
        // The download ends in the reader, without a second press.
        ReaderView *reader = nullptr;
        // The assignment is part of the polled expression, so reader is looked up afresh at each
        // try and holds the open dialog once the wait succeeds.
        QTRY_VERIFY_WITH_TIMEOUT((reader = visibleDialog<ReaderView>()) && reader->pdfReader()
                && reader->pdfReader()->controller() && reader->pdfReader()->controller()->pageCount() > 0
                && reader->hasTextSource(),
            serverTimeout);
        // The sheet behind the reader must have noticed the download, since the reopening below
        // presses this button.
        QTRY_VERIFY(AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)")));
        PDFController *pdf = reader->pdfReader()->controller();
        QCOMPARE(pdf->pageCount(), 3);
        QCOMPARE(pdf->currentPage(), 0);

        // Turning pages with the page bar: to the end, then one back.
        QAbstractButton *next = AppTestSupport::control(reader, QStringLiteral("Page suivante"));
        QAbstractButton *previous = AppTestSupport::control(reader, QStringLiteral("Page précédente"));
        QVERIFY(next && previous);
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_COMPARE(pdf->currentPage(), 1);
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_COMPARE(pdf->currentPage(), 2);
        QTest::mouseClick(previous, Qt::LeftButton);
        QTRY_COMPARE(pdf->currentPage(), 1);
        // Index 1 is the second of three pages, neither the opening page 0 nor page 2, the
        // furthest one reached. Finding it again therefore shows that the place itself was stored.
        princePageLeft = 1;

        // A triple click selects a line; "Surligner" writes it into the PDF.
        PdfView *view = reader->pdfReader()->pdfView();
        const QString line = QStringLiteral("Une vieille femme lui ouvrit sans un mot.");
        const PageText text = view->document()->pageText(1);
        // The line is found in the page's extracted text and not at fixed coordinates; -1 fails
        // below with the whole text as the message.
        const int at = int(text.text.indexOf(line));
        QVERIFY2(at >= 0, qPrintable(text.text));
        // The first five characters, "Une v", are enough to get a box on the line. Its centre is
        // turned from page coordinates into the view's, where the clicks are sent.
        const QPoint onLine = view->mapFromPage(1, text.lineRects(at, at + 5).first()).center().toPoint();
        // Press, double click, press at one point is the sequence Qt delivers for a triple click;
        // the view has to count the third press itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTRY_COMPARE(pdf->selection(), std::optional<QString>(line));
        QToolButton *highlight
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Surligner"));
        QVERIFY(highlight);
        chooseInNextMenu(this, QStringLiteral("Jaune"));
        QTest::mouseClick(highlight, Qt::LeftButton);
        QTRY_COMPARE(highlightsOn(reader, 1).size(), 1);
        // The highlight shows in the open document before the file is written. Closing waits for
        // the save, so that the reopened book is read with it.
        QTRY_VERIFY(!pdf->isSaving());
        QVERIFY(pdf->saveError().isEmpty());
        closeReader(reader);

        // Opened again, the book is on the page left, with its highlight.
        reader = openReader(sheet);
        QVERIFY(reader);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), princePageLeft);
        const QList<PdfAnnotation> highlights = highlightsOn(reader, 1);
        QCOMPARE(highlights.size(), 1);
        // text is a value copied from the first document, so it outlasts that reader, while view
        // and pdf are not used after the closing. The box now spans the whole line.
        const QRectF lineBox = text.lineRects(at, at + int(line.size())).first();
        // Overlap is enough, as a highlight's bounds need not equal the text's box. The reader
        // stays open at the end, for the listening step.
        QVERIFY(highlights.first().bounds.intersects(lineBox));
    }

    void listenToAPageAndStop()
    {
        // Finds the reader by its being visible; nothing is handed over in a member.
        ReaderView *reader = visibleDialog<ReaderView>();
        QVERIFY2(reader, "the reader of the previous step is still open");
        QToolButton *listen
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Écouter"));
        QVERIFY(listen && listen->isEnabled());
        QTest::mouseClick(listen, Qt::LeftButton);
        // espeak-ng speaks for real; the test session's audio goes nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(reader->listening()->player()
                && reader->listening()->player()->state().kind() == NarrationState::Kind::speaking,
            serverTimeout);
        // Stopping may delete the player, so it is held weakly and the check after the stop
        // accepts a null pointer.
        QPointer<NarrationPlayer> player = reader->listening()->player();
        const auto spoken = player->state().utterance();
        QVERIFY(spoken);
        // One of three words will do, since the sentence being spoken at the moment of the check
        // is not fixed.
        QVERIFY2(spoken->text.contains(QStringLiteral("voyageur"))
                || spoken->text.contains(QStringLiteral("femme"))
                || spoken->text.contains(QStringLiteral("chaud")),
            qPrintable(spoken->text));

        QTRY_VERIFY(reader->narrationBar() && reader->narrationBar()->isVisible());
        NarrationBar *bar = reader->narrationBar();
        QAbstractButton *stop = bar->findChild<QToolButton *>(QStringLiteral("closeButton"));
        QVERIFY(stop && stop->isVisible());
        // Named apart from the reader's own "Fermer" beside it.
        QCOMPARE(stop->accessibleName(), QStringLiteral("Fermer la lecture audio"));
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY(!reader->listening()->player());
        QVERIFY(!player || player->state().kind() != NarrationState::Kind::speaking);
        QTRY_VERIFY(AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Écouter")));
        // Listening stayed on the page on screen.
        QCOMPARE(reader->pdfReader()->controller()->currentPage(), princePageLeft);
        // The reader lies over the sheet, so it goes first; closing both leaves the grid free for
        // the next step's clicks.
        closeReader(reader);
        closeSheet();
    }

    void convertABookOnTheServer()
    {
        BookDetailView *sheet = openSheet(carnet);
        QVERIFY(sheet);
        // Filled from the signal and not by polling, so that a short phase is not missed and the
        // first and last can be compared at the end.
        QList<BookPreparation::Phase> phases;
        connect(sheet->preparation(), &BookPreparation::phaseChanged, sheet,
            [&phases, sheet] { phases.append(sheet->preparation()->phase()); });
        QAbstractButton *convert = AppTestSupport::control(sheet, QStringLiteral("Convertir en EPUB"));
        QVERIFY2(convert && convert->isEnabled(), shown(sheet).constData());
        // The visible labels that are exactly a format's name, in the order found. It is a lambda
        // so that the same look can be taken before and after the conversion.
        const auto fileRows = [sheet] {
            QStringList rows;
            for (QLabel *label : sheet->findChildren<QLabel *>()) {
                if (label->isVisible() && (label->text() == "TXTZ" || label->text() == "EPUB"))
                    rows.append(label->text());
            }
            return rows;
        };
        QCOMPARE(fileRows(), QStringList { "TXTZ" });
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_VERIFY(sheet->findChild<QWidget *>(QStringLiteral("conversionProgress")));
        // The conversion ends in the reader, which names the EPUB it does not show.
        ReaderView *reader = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((reader = visibleDialog<ReaderView>()), conversionTimeout);
        QTRY_VERIFY(AppTestSupport::control(sheet, QStringLiteral("Ouvrir (EPUB)")));
        QVERIFY(!phases.isEmpty());
        QCOMPARE(phases.first().kind, BookPreparation::Phase::Kind::converting);
        QCOMPARE(phases.last().kind, BookPreparation::Phase::Kind::ready);
        QCOMPARE(phases.last().format, QStringLiteral("EPUB"));
        QVERIFY(QFile::exists(phases.last().url));
        // The server's stages were told in French.
        for (const BookPreparation::Phase &phase : std::as_const(phases)) {
            // Three full stops in a row are taken as the mark of a stage left in the server's own
            // words; the French wording itself is not compared.
            if (phase.kind == BookPreparation::Phase::Kind::converting)
                QVERIFY2(!phase.message.contains(QStringLiteral("...")), qPrintable(phase.message));
        }
        // Watches the dialog in case reject() leads to its deletion, after which reader would
        // dangle.
        QPointer<ReaderView> alive(reader);
        reader->reject();
        QTRY_VERIFY(!alive || !alive->isVisible());
        // The sheet lists the new file at once.
        QTRY_COMPARE(fileRows(), (QStringList { "TXTZ", "EPUB" }));
        // The library reloads the book, which now has the server's EPUB.
        QTRY_VERIFY_WITH_TIMEOUT(
            rowOf(carnet) >= 0 && grid()->book(rowOf(carnet)).formats.contains(QStringLiteral("EPUB")),
            serverTimeout);
        closeSheet();
    }

    void importAnAudiobookFolderAndPlayIt()
    {
        // The folder takes the expected title as its name, which is the name the grid is searched
        // for after the import.
        const QString folder = env->path(audiobookTitle);
        QVERIFY(QDir().mkpath(folder));
        // The number in front of each name gives the order of the tracks; the restart expects to
        // find the first one again.
        const QStringList tracks { QStringLiteral("01 Le loup.mp3"), QStringLiteral("02 La chèvre.mp3"),
            QStringLiteral("03 Le renard.mp3") };
        for (const QString &track : tracks) {
            AudioFixtures::Recipe recipe;
            // Long enough to be paused within the first track: the pause comes soon after 0.2 of
            // the 4 seconds.
            recipe.seconds = 4;
            // An empty text means that the file was made; otherwise it holds the reason.
            const QString error = AudioFixtures::make(QDir(folder).filePath(track), recipe);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        pickInImporter(QStringLiteral("Le dossier d'un livre audio…"), folder);
        // The import goes on after the dialog closes, hence the wait. The failure is checked
        // separately, since a book can arrive and an error still be reported.
        QTRY_VERIFY_WITH_TIMEOUT(!app->library()->local()->books().isEmpty(), 30000);
        QVERIFY(!app->library()->importFailure());

        // The library still shows the server's books from the connection step, and the new one is
        // not among them.
        chooseSource(QStringLiteral("Sur l'appareil"));
        QTRY_VERIFY(rowOf(audiobookTitle) >= 0);
        BookDetailView *sheet = openSheet(audiobookTitle);
        QVERIFY(sheet);
        QAbstractButton *listen = AppTestSupport::control(sheet, QStringLiteral("Écouter"));
        QVERIFY(listen);
        QTest::mouseClick(listen, Qt::LeftButton);
        AudiobookView *player = nullptr;
        QTRY_VERIFY((player = visibleDialog<AudiobookView>()) && player->page() == 2);

        QAbstractButton *play = AppTestSupport::control(player, QStringLiteral("Lire"));
        QVERIFY(play);
        QTest::mouseClick(play, Qt::LeftButton);
        NarrationPlayer *narration = player->playback()->player();
        QTRY_VERIFY_WITH_TIMEOUT(narration->state().kind() == NarrationState::Kind::speaking, 30000);
        // Both the utterance and its elapsed time may be missing early on, so each is tested
        // before it is read. Waiting past 0.2 makes sure that sound has advanced before the pause.
        QTRY_VERIFY_WITH_TIMEOUT(narration->state().utterance() && narration->state().utterance()->elapsed
                && *narration->state().utterance()->elapsed > 0.2,
            30000);
        QAbstractButton *pause = AppTestSupport::control(player, QStringLiteral("Pause"));
        QVERIFY(pause);
        QTest::mouseClick(pause, Qt::LeftButton);
        QTRY_COMPARE(narration->state().kind(), NarrationState::Kind::paused);
        // Taken while the local books are in the grid; the same row would mean another book under
        // the server's source.
        audiobookID = grid()->book(rowOf(audiobookTitle)).id;
        QTest::mouseClick(AppTestSupport::control(player, QStringLiteral("Fermer")), Qt::LeftButton);
        QTRY_VERIFY(!visibleDialog<AudiobookView>());
        closeSheet();
    }

    void removeABookAfterConfirming()
    {
        const QString source = env->path(QStringLiteral("brouillon.pdf"));
        // The title goes into the PDF and differs from the file's name, so finding the card by it
        // shows that the import read the document.
        TestPdfs::writeTextPdf(source, { QStringLiteral("Une page que personne ne lira.") }, draftTitle);
        pickInImporter(QStringLiteral("Des fichiers…"), source);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(draftTitle) >= 0, 30000);
        const LibraryBook draft = grid()->book(rowOf(draftTitle));
        // The path the library itself keeps for the book, not the file picked above; this is the
        // one that the removal must delete.
        const auto file = app->library()->fileURL(draft);
        QVERIFY(file && QFile::exists(*file));
        draftFile = *file;

        // A right click on its card, "Retirer de l'appareil", then the confirmation.
        LibraryGridView *view = library()->grid();
        // visualRect is in the viewport's coordinates, so the event goes to the viewport, with the
        // same point mapped to the screen as its global position.
        const QPoint at = view->visualRect(grid()->index(rowOf(draftTitle))).center();
        QPointer<QMessageBox> confirmation;
        // Runs at the next turn of an event loop: the menu's own if sendEvent is held there,
        // otherwise that of the wait below.
        QTimer::singleShot(0, this, [&] { chooseInNextMenu(this, QStringLiteral("Retirer de l'appareil")); });
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &rightClick);
        QTRY_VERIFY((confirmation = visibleDialog<QMessageBox>()));
        QCOMPARE(confirmation->objectName(), QStringLiteral("removalConfirmation"));
        // The confirmation must warn that the highlights are lost with the book.
        QVERIFY(confirmation->informativeText().contains(QStringLiteral("surlignages")));
        QAbstractButton *remove = AppTestSupport::control(confirmation, QStringLiteral("Retirer"));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        // The card and the file may go at different moments, so they are awaited one after the
        // other.
        QTRY_VERIFY(rowOf(draftTitle) < 0);
        QTRY_VERIFY(!QFile::exists(draftFile));
        // The removal must take the chosen book alone.
        QVERIFY(rowOf(audiobookTitle) >= 0);
    }

    void restartAndFindEverythingAsLeft()
    {
        QVERIFY(princePageLeft >= 0);
        // What the checks below find must come from storage: the first run is ended before the
        // second starts on the same home.
        quitApp();
        startApplication();
        // No welcome again; the server connection is made and applied at start-up.
        QVERIFY(!window->welcomeSheet());
        QVERIFY(app->connection()->client());
        QVERIFY(app->library()->calibre());

        chooseSource(QStringLiteral("Sur l'appareil"));
        QTRY_VERIFY(rowOf(audiobookTitle) >= 0);
        QVERIFY(rowOf(draftTitle) < 0);
        QVERIFY(!QFile::exists(draftFile));
        // Where the audiobook was paused.
        QVERIFY(audiobookID);
        // Read from the location store directly, without opening the player, which could move the
        // place.
        const auto listened = app->services().locations->location(*audiobookID, QStringLiteral("AUDIOBOOK"));
        QVERIFY(listened);
        // The comparison stops at the @, because the moment of the pause differs from run to run.
        QVERIFY2(listened->locator.startsWith(QLatin1String("audio:0@")), qPrintable(listened->locator));

        chooseSource(QStringLiteral("Calibre"));
        QTRY_COMPARE_WITH_TIMEOUT(grid()->rowCount(), 5, serverTimeout);
        BookDetailView *sheet = openSheet(prince);
        QVERIFY(sheet);
        // Already on the device: ready at once.
        ReaderView *reader = openReader(sheet);
        QVERIFY(reader);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), princePageLeft);
        // Exactly one: the highlight was neither lost nor written a second time by the restart.
        QCOMPARE(highlightsOn(reader, 1).size(), 1);
        closeReader(reader);
        closeSheet();
    }
};

// The class has Q_OBJECT inside a .cpp file, so moc's output is included below, after the
// definition it needs; without it the meta-object would be missing at link time.
LIRABEL_TEST(UserJourneyTests);

#include "tst_UserJourney.moc"
