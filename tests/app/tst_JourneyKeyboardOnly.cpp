#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingTile.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFPageBar.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/app/SpokenNotices.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/ScreenReaderEar.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using AppTestSupport::activate;
using AppTestSupport::visibleDialog;

namespace {

// What a screen reader would say for the focused widget.
QString spokenName(const QWidget *widget)
{
    if (!widget)
        return {};
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return {};
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Presses keys on the focused widget, as a keyboard does.
void press(QKeyCombination keys)
{
    QWidget *target = focused() ? focused() : QApplication::activeWindow();
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
}

} // namespace

// A reader who never touches the mouse: the library, a book's sheet, the
// reader's toolbar, car mode, the settings and the welcome, with Tab, Return,
// Escape and the desktop's shortcuts alone.
class JourneyKeyboardOnlyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    void start(bool welcomeDone = true)
    {
        AppTestSupport::StartOptions options;
        options.welcomeDone = welcomeDone;
        QVERIFY(startApp(std::move(options)));
        QVERIFY(activate(window.get()));
    }

    // The widgets the last tabTo() passed, by name, in order.
    QStringList passed;

    // Presses Tab until the focus is on a widget for which found holds.
    template <typename Found> bool tabTo(Found found, int limit = 40)
    {
        passed.clear();
        for (int i = 0; i < limit; ++i) {
            if (found(focused()))
                return true;
            passed << spokenName(focused()) + QLatin1Char('/')
                    + QString::fromLatin1(focused() ? focused()->metaObject()->className() : "none");
            press(Qt::Key_Tab);
        }
        return false;
    }

    // Presses Return on the first entry of the menu that opens next, as the
    // keyboard does once the menu is up.
    void chooseFirstEntryOfNextMenu()
    {
        auto *watch = new QTimer(this);
        watch->setInterval(20);
        connect(watch, &QTimer::timeout, this, [watch] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            watch->stop();
            watch->deleteLater();
            if (!menu->activeAction())
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        watch->start();
    }

    bool tabToNamed(const QString &name)
    {
        return tabTo([&](QWidget *widget) { return spokenName(widget) == name; });
    }

    QByteArray tabPath() const { return passed.join(QStringLiteral(" › ")).toUtf8(); }

    // A page of English sentences opened with the keyboard, to listen to.
    ReaderView *openListeningBook()
    {
        const QString path = env->path(QStringLiteral("À écouter.pdf"));
        TestPdfs::writeTextPdf(path,
            { QStringLiteral(
                "The wind rose over the moor. The night fell without a sound. The lamps were lit "
                "one by one. The old sailor walked down to the harbour. The boats were already "
                "out at sea. Nobody spoke on the quay.") },
            QStringLiteral("À écouter"));
        window->openFiles({ path });
        if (!QTest::qWaitFor([&] { return window->libraryView()->gridModel()->rowCount() == 1; }, 30000))
            return nullptr;
        return openWithKeyboard();
    }

    // Opens the only book's reader from the library with the keyboard.
    ReaderView *openWithKeyboard()
    {
        LibraryGridView *grid = window->libraryView()->grid();
        grid->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Home);
        press(Qt::Key_Return);
        BookDetailView *sheet = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (sheet = window->libraryView()->bookSheet()) && sheet->isVisible(); }))
            return nullptr;
        if (!QTest::qWaitFor(
                [&] { return sheet->preparation()->phase().kind == BookPreparation::Phase::Kind::ready; },
                30000))
            return nullptr;
        if (!activate(sheet))
            return nullptr;
        if (!tabToNamed(QStringLiteral("Lire (PDF)"))) {
            qWarning() << "Tab never reached \"Lire (PDF)\":" << tabPath();
            return nullptr;
        }
        press(Qt::Key_Return);
        ReaderView *reader = AppTestSupport::readerWithText();
        return reader && activate(reader) ? reader : nullptr;
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void readsAndLeavesABookWithTheKeyboardAlone()
    {
        start();
        const QString path = env->path(QStringLiteral("Au clavier.pdf"));
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("Le vent se leva sur la lande."), QStringLiteral("La nuit tomba sans bruit.") },
            QStringLiteral("Au clavier"));
        window->openFiles({ path });
        LibraryView *library = window->libraryView();
        QTRY_COMPARE_WITH_TIMEOUT(library->gridModel()->rowCount(), 1, 30000);

        // The library in the order it is shown: the toolbar's "Réglages", then the books.
        press(QKeyCombination(Qt::CTRL | Qt::Key_F));
        QCOMPARE(spokenName(focused()), QStringLiteral("Rechercher"));
        QVERIFY2(tabTo([&](QWidget *widget) { return widget == library->grid(); }), tabPath());
        QVERIFY2(tabPath().contains("Réglages"), tabPath());
        // Tab lands on a book, which a screen reader reads, not on the bare list.
        QVERIFY(library->grid()->currentIndex().isValid());
        QAccessibleInterface *book = QAccessible::queryAccessibleInterface(library->grid())->focusChild();
        QVERIFY(book);
        QCOMPARE(book->role(), QAccessible::ListItem);
        QVERIFY2(book->text(QAccessible::Name).contains(QStringLiteral("Au clavier")),
            qPrintable(book->text(QAccessible::Name)));

        ReaderView *reader = openWithKeyboard();
        QVERIFY(reader);

        // Every item of the toolbar is a Tab stop, and Return acts on it.
        ReaderToolbar *toolbar = reader->toolbar();
        reader->pdfReader()->setFocus(Qt::OtherFocusReason);
        QVERIFY2(tabTo([&](QWidget *widget) { return widget == toolbar->listenButton(); }), tabPath());
        // In the order they sit on the bar, "Fermer" first.
        qsizetype last = -1;
        for (const char *item : { "Fermer/", "Annotations/", "Bilingue/", "Mode voiture/" }) {
            const qsizetype at = tabPath().indexOf(item);
            QVERIFY2(at > last, tabPath());
            last = at;
        }
        QVERIFY2(tabToNamed(QStringLiteral("Bilingue")), tabPath());
        press(Qt::Key_Return);
        QVERIFY(reader->showingBilingual());
        press(Qt::Key_Return);
        QVERIFY(!reader->showingBilingual());

        // Car mode takes the reader's place; Return on "Quitter" leaves it.
        QVERIFY2(tabToNamed(QStringLiteral("Mode voiture")), tabPath());
        press(Qt::Key_Return);
        DrivingModeView *car = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((car = visibleDialog<DrivingModeView>()), 30000);
        QCOMPARE(car->geometry(), reader->geometry());
        QVERIFY(activate(car));
        // The keys start on what a driver presses most.
        QCOMPARE(focused(), static_cast<QWidget *>(car->playTile()));
        QVERIFY2(tabToNamed(QStringLiteral("Quitter")), tabPath());
        press(Qt::Key_Return);
        QTRY_VERIFY(!visibleDialog<DrivingModeView>());
        // The keyboard is back in the reader.
        QTRY_COMPARE(QApplication::activeWindow(), reader);

        // Escape closes the reader as "Fermer" does; so does Ctrl+W.
        QSignalSpy closed(reader, &QDialog::finished);
        press(Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QTRY_VERIFY(!visibleDialog<ReaderView>());
        BookDetailView *sheet = library->bookSheet();
        QVERIFY(sheet);
        QVERIFY(activate(sheet));
        QVERIFY2(tabToNamed(QStringLiteral("Lire (PDF)")), tabPath());
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT((reader = visibleDialog<ReaderView>()), 30000);
        QVERIFY(activate(reader));
        QSignalSpy closedAgain(reader, &QDialog::finished);
        press(QKeyCombination(Qt::CTRL | Qt::Key_W));
        QCOMPARE(closedAgain.size(), 1);
        // And Escape closes the book's sheet.
        QTRY_VERIFY(!visibleDialog<ReaderView>());
        QVERIFY(activate(sheet));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!library->bookSheet());
    }

    // The library empty, the keys on its "Ajouter un livre" as the first book
    // comes in from the desktop: they land on its card, shown, read by a
    // screen reader, and Return opens it.
    void theFirstBookTakesTheKeysThatWaitedOnTheEmptyLibrary()
    {
        start();
        LibraryView *library = window->libraryView();
        QVERIFY2(
            tabTo([](QWidget *widget) { return spokenName(widget) == QStringLiteral("Ajouter un livre"); }),
            tabPath());
        const QString path = env->path(QStringLiteral("Premier livre.pdf"));
        TestPdfs::writeTextPdf(
            path, { QStringLiteral("Le premier livre arrive.") }, QStringLiteral("Premier livre"));
        window->openFiles({ path });
        QTRY_COMPARE_WITH_TIMEOUT(library->gridModel()->rowCount(), 1, 30000);
        QTRY_COMPARE(focused(), library->grid());
        QTRY_VERIFY(library->grid()->currentIndex().isValid());
        QAccessibleInterface *book = QAccessible::queryAccessibleInterface(library->grid())->focusChild();
        QVERIFY(book);
        QVERIFY2(book->text(QAccessible::Name).contains(QStringLiteral("Premier livre")),
            qPrintable(book->text(QAccessible::Name)));
        press(Qt::Key_Return);
        QTRY_VERIFY(library->bookSheet() && library->bookSheet()->isVisible());
        library->bookSheet()->reject();
    }

    // Page 3 by its typed number, a larger page, the page's text selected, a
    // highlight, a translation kept in the notebook and listening: all from
    // the keyboard, then Escape.
    void readsHighlightsTranslatesAndListensWithTheKeyboard()
    {
        start();
        app->settings()->setTranslationLanguage(QStringLiteral("fr"));
        const QString path = env->path(QStringLiteral("Au clavier.pdf"));
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("The first page."), QStringLiteral("The second page."),
                QStringLiteral("The old sailor walked slowly down to the harbour.") },
            QStringLiteral("Au clavier"));
        window->openFiles({ path });
        QTRY_COMPARE_WITH_TIMEOUT(window->libraryView()->gridModel()->rowCount(), 1, 30000);
        ReaderView *reader = openWithKeyboard();
        QVERIFY(reader);
        PdfView *page = reader->pdfReader()->pdfView();
        QTRY_COMPARE(focused(), page);

        // The page reached by its number is said once, as the keys come back
        // to it; no notice says it a second time. A page turned on the page
        // itself is said by a notice.
        QSignalSpy pagesSaid(PdfViewReading::of(page), &PdfViewReading::announced);
        press(QKeyCombination(Qt::CTRL | Qt::Key_G));
        QTest::keyClicks(focused(), QStringLiteral("3"));
        press(Qt::Key_Return);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), 2);
        QTRY_COMPARE(focused(), page);
        QTRY_COMPARE(PdfViewReading::of(page)->page(), 2);
        press(Qt::Key_PageUp);
        QTRY_COMPARE(pagesSaid.size(), 1);
        QVERIFY2(pagesSaid.first().first().toString().startsWith(QStringLiteral("Page 2 sur 3")),
            qPrintable(pagesSaid.first().first().toString()));
        press(Qt::Key_PageDown);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), 2);
        const PdfZoom fitted = page->zoom();
        press(QKeyCombination(Qt::CTRL | Qt::Key_Plus));
        QVERIFY(page->zoom().factor > fitted.factor);

        // The page's text is read after the page shows: Ctrl+A again until it is there.
        QVERIFY2(QTest::qWaitFor([&] {
            press(QKeyCombination(Qt::CTRL | Qt::Key_A));
            return reader->pdfSelection() && reader->pdfSelection()->contains(QStringLiteral("old sailor"));
        }),
            qPrintable(reader->pdfSelection().value_or(QStringLiteral("<none>"))));
        const int highlights = reader->pdfReader()->controller()->annotations()->count();
        QVERIFY2(tabToNamed(QStringLiteral("Surligner")), tabPath());
        auto *highlightButton = qobject_cast<QToolButton *>(focused());
        QVERIFY(highlightButton && highlightButton->menu());
        ScreenReaderEar ear;
        chooseFirstEntryOfNextMenu();
        press(Qt::Key_Return);
        QTRY_COMPARE(reader->pdfReader()->controller()->annotations()->count(), highlights + 1);
        // Said in words: the page read again does not tell it was highlighted.
        QTRY_COMPARE(ear.timesHeard(QStringLiteral("Surligné en jaune")), 1);
        // Once the colours' menu has closed and given the focus back, the
        // keys are on the page highlighted, not on whatever follows the
        // menu's button (which goes with the selection).
        QTRY_VERIFY(!highlightButton->menu()->isVisible());
        // A desktop gives the keyboard back to the reader once the menu is
        // gone; the offscreen platform leaves it to no window.
        QVERIFY(activate(reader));
        QTRY_COMPARE(focused(), page);

        page->setFocus(Qt::TabFocusReason);
        press(QKeyCombination(Qt::CTRL | Qt::Key_A));
        QTRY_VERIFY(reader->pdfSelection().has_value());
        QVERIFY2(tabToNamed(QStringLiteral("Traduire")), tabPath());
        press(Qt::Key_Return);
        TranslationPanel *panel = nullptr;
        QTRY_VERIFY((panel = visibleDialog<TranslationPanel>()));
        QVERIFY(activate(panel));
        QTRY_VERIFY_WITH_TIMEOUT(AppTestSupport::control(panel, QStringLiteral("Ajouter au carnet")), 30000);
        QVERIFY2(tabToNamed(QStringLiteral("Ajouter au carnet")), tabPath());
        press(Qt::Key_Return);
        QTRY_VERIFY(app->services().vocabulary->contains(*reader->pdfSelection()));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!visibleDialog<TranslationPanel>());
        QVERIFY(reader->isVisible());

        QVERIFY(activate(reader));
        QVERIFY2(tabToNamed(QStringLiteral("Écouter")), tabPath());
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(reader->narrationBar(), 30000);
        QSignalSpy closed(reader, &QDialog::finished);
        QVERIFY(activate(reader));
        // On the page, Escape drops the selection first, then closes the reader.
        page->setFocus(Qt::OtherFocusReason);
        QVERIFY(reader->pdfSelection().has_value());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!reader->pdfSelection().has_value());
        QCOMPARE(closed.size(), 0);
        press(Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
    }

    // The keys follow the listening controls: from "Écouter" (by its menu
    // when the bilingual pane shows) onto play/pause, from "Fermer la
    // lecture audio" back onto "Écouter"; never by way of the split's handle
    // or the reader's "Fermer", where a second Space closed the book.
    void theKeysFollowTheListeningControls_data()
    {
        QTest::addColumn<bool>("bilingual");
        QTest::newRow("listening") << false;
        QTest::newRow("listening with the bilingual pane") << true;
    }
    void theKeysFollowTheListeningControls()
    {
        QFETCH(bool, bilingual);
        start();
        app->settings()->setTranslationLanguage(QStringLiteral("fr"));
        ReaderView *reader = openListeningBook();
        QVERIFY(reader);
        if (bilingual) {
            QVERIFY2(tabToNamed(QStringLiteral("Bilingue")), tabPath());
            press(Qt::Key_Return);
            QTRY_VERIFY(reader->translationPane() && reader->translationPane()->isVisible());
        }
        QVERIFY2(tabToNamed(QStringLiteral("Écouter")), tabPath());
        QWidget *listen = focused();
        // Where the keys go in the reader, while this journey lasts.
        QStringList keysWent;
        QObject watching;
        connect(qApp, &QApplication::focusChanged, &watching, [&](QWidget *, QWidget *now) {
            if (now && now->window() == reader)
                keysWent << spokenName(now) + QLatin1Char('/')
                        + QString::fromLatin1(now->metaObject()->className());
        });
        if (bilingual)
            chooseFirstEntryOfNextMenu();
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(reader->narrationBar(), 30000);
        QTRY_COMPARE(spokenName(focused()), QStringLiteral("Lecture ou pause"));
        const QString onListen = QStringLiteral("Écouter/QToolButton");
        const QString onPlayPause = QStringLiteral("Lecture ou pause/QToolButton");
        QVERIFY2(keysWent.contains(onPlayPause), qPrintable(keysWent.join(QStringLiteral(" › "))));
        for (const QString &stop : keysWent)
            QVERIFY2(
                stop == onListen || stop == onPlayPause, qPrintable(keysWent.join(QStringLiteral(" › "))));

        QVERIFY2(tabToNamed(QStringLiteral("Fermer la lecture audio")), tabPath());
        keysWent.clear();
        press(Qt::Key_Return);
        QTRY_VERIFY(!reader->narrationBar());
        QCOMPARE(focused(), listen);
        QVERIFY(!keysWent.isEmpty());
        for (const QString &stop : keysWent)
            QVERIFY2(stop == onListen, qPrintable(keysWent.join(QStringLiteral(" › "))));
    }

    // The listening bar's menus work while it reads on, the bar refreshing
    // with every word: opened by the keys on the entry ticked, Down and
    // Return choose another (the menus were rebuilt under the keys, which
    // then stood on nothing).
    void listeningMenusChooseWhileTheBarReads_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opensOn");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("speed") << QStringLiteral("Vitesse") << QStringLiteral("1×")
                               << QStringLiteral("1,25×");
        QTest::newRow("language") << QStringLiteral("Langue de lecture audio") << QStringLiteral("Anglais")
                                  << QStringLiteral("Français");
    }
    void listeningMenusChooseWhileTheBarReads()
    {
        QFETCH(QString, button);
        QFETCH(QString, opensOn);
        QFETCH(QString, chosen);
        start();
        app->settings()->setTranslationLanguage(QStringLiteral("fr"));
        ReaderView *reader = openListeningBook();
        QVERIFY(reader);
        QVERIFY2(tabToNamed(QStringLiteral("Écouter")), tabPath());
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(reader->narrationBar() && reader->listening()->player(), 30000);
        NarrationPlayer *player = reader->listening()->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isSpeaking(), 30000);
        QVERIFY2(tabToNamed(button), tabPath());
        auto *control = qobject_cast<QToolButton *>(focused());
        QMenu *menu = control ? ButtonMenu::of(control) : nullptr;
        QVERIFY(menu);
        QSignalSpy reads(player, &NarrationPlayer::stateChanged);
        const auto readsOn = [&] {
            const qsizetype before = reads.size();
            return QTest::qWaitFor([&] { return reads.size() > before + 1; }, 30000);
        };
        press(Qt::Key_Space);
        QTRY_VERIFY(menu->isVisible());
        QTRY_VERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), opensOn);
        QVERIFY(readsOn());
        QTest::keyClick(menu, Qt::Key_Down);
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), chosen);
        QVERIFY(readsOn());
        QVERIFY(menu->activeAction());
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
        // The choice took: ticked, and read as the button's value.
        QStringList ticked;
        for (const QAction *entry : menu->actions()) {
            if (entry->isChecked())
                ticked << entry->text();
        }
        QCOMPARE(ticked, QStringList { chosen });
        QTRY_COMPARE(control->accessibleDescription(), chosen);
    }

    // The bilingual pane's translations are Tab stops, in the passage's
    // order: read, and selected, without a mouse.
    void theBilingualTranslationsAreTabStops()
    {
        start();
        app->settings()->setTranslationLanguage(QStringLiteral("fr"));
        ReaderView *reader = openListeningBook();
        QVERIFY(reader);
        QVERIFY2(tabToNamed(QStringLiteral("Bilingue")), tabPath());
        press(Qt::Key_Return);
        const auto translated = [reader] {
            BilingualPage *page = reader->bilingualPage();
            if (!page || page->rows().size() < 2)
                return false;
            for (const BilingualPage::Row &row : page->rows()) {
                if (!row.isTranslated())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(translated(), 30000);
        QVERIFY2(tabToNamed(QStringLiteral("Actions de traduction")), tabPath());
        for (const BilingualPage::Row &row : reader->bilingualPage()->rows()) {
            press(Qt::Key_Tab);
            QVERIFY(qobject_cast<QLabel *>(focused()));
            QCOMPARE(spokenName(focused()), *row.translation);
        }
    }

    // Escape takes back the innermost thing first: a page number typed but
    // not entered, then the selection, and only then the reader itself.
    void escapeCancelsTheInnermostThingFirst()
    {
        start();
        const QString path = env->path(QStringLiteral("Échap.pdf"));
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("The first page."), QStringLiteral("The second page."),
                QStringLiteral("The third page.") },
            QStringLiteral("Échap"));
        window->openFiles({ path });
        QTRY_COMPARE_WITH_TIMEOUT(window->libraryView()->gridModel()->rowCount(), 1, 30000);
        ReaderView *reader = openWithKeyboard();
        QVERIFY(reader);
        PdfView *page = reader->pdfReader()->pdfView();
        PDFController *pdf = reader->pdfReader()->controller();
        QTRY_COMPARE(focused(), page);
        QSignalSpy closed(reader, &QDialog::finished);

        press(QKeyCombination(Qt::CTRL | Qt::Key_G));
        QTest::keyClicks(focused(), QStringLiteral("3"));
        press(Qt::Key_Escape);
        QVERIFY(reader->isVisible());
        QCOMPARE(closed.size(), 0);
        QTRY_COMPARE(focused(), page);
        QCOMPARE(pdf->currentPage(), 0);
        QCOMPARE(reader->pdfReader()->pageBar()->pageField()->text(), QStringLiteral("Page 1 sur 3"));

        QVERIFY(QTest::qWaitFor([&] {
            press(QKeyCombination(Qt::CTRL | Qt::Key_A));
            return reader->pdfSelection().has_value();
        }));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!reader->pdfSelection().has_value());
        QCOMPARE(closed.size(), 0);
        QCOMPARE(pdf->currentPage(), 0);

        press(Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
    }

    void shortcutsOpenImportAndSettingsAndShowInTheMenus()
    {
        start();
        const auto entries = window->menuBar()->actions().first()->menu()->actions();
        QStringList shown;
        for (const QAction *entry : entries) {
            if (!entry->shortcut().isEmpty())
                shown << entry->text() + QLatin1Char('=') + entry->shortcut().toString();
        }
        QCOMPARE(shown,
            QStringList({ QStringLiteral("Des fichiers…=Ctrl+O"), QStringLiteral("Réglages=Ctrl+,"),
                QStringLiteral("Quitter=Ctrl+Q") }));

        press(QKeyCombination(Qt::CTRL | Qt::Key_O));
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = visibleDialog<QFileDialog>()));
        QCOMPARE(picker->windowTitle(), QStringLiteral("Ajouter des livres"));
        picker->reject();
        QTRY_VERIFY(!visibleDialog<QFileDialog>());

        QVERIFY(activate(window.get()));
        press(QKeyCombination(Qt::CTRL | Qt::Key_Comma));
        SettingsSheet *settings = nullptr;
        QTRY_VERIFY((settings = window->settingsSheet()) && settings->isVisible());
        QVERIFY(activate(settings));
        // Return in the server's address submits nothing else: the form stays.
        auto *stack = settings->findChild<QStackedWidget *>();
        QWidget *form = stack->currentWidget();
        QVERIFY2(tabToNamed(QStringLiteral("Adresse du serveur")), tabPath());
        press(Qt::Key_Return);
        QCOMPARE(stack->currentWidget(), form);
        QVERIFY(settings->isVisible());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!window->settingsSheet());
    }

    // A book picked in the import dialog with the keyboard alone, its path
    // typed (the dialog lists what matches under the name): once the dialog
    // has closed the keys are back in the window, on the new card, the
    // import is said, and the window's own keys work again.
    void aBookPickedInTheDialogTakesTheKeys()
    {
        start();
        const QString first = env->path(QStringLiteral("Déjà là.pdf"));
        TestPdfs::writeTextPdf(first, { QStringLiteral("Un livre déjà là.") }, QStringLiteral("Déjà là"));
        window->openFiles({ first });
        LibraryView *library = window->libraryView();
        QTRY_COMPARE_WITH_TIMEOUT(library->gridModel()->rowCount(), 1, 30000);
        const QString picked = env->path(QStringLiteral("Choisi au clavier.pdf"));
        TestPdfs::writeFile(picked,
            TestPdfs::rawPdf({ { { QStringLiteral("Le phare veille sur la baie.") }, {} } },
                QStringLiteral("Choisi au clavier"), QStringLiteral("Jeanne Ardent")));

        press(QKeyCombination(Qt::CTRL | Qt::Key_F));
        press(QKeyCombination(Qt::CTRL | Qt::Key_O));
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = visibleDialog<QFileDialog>()));
        QVERIFY(activate(picker));
        auto *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTRY_COMPARE(focused(), name);
        QTest::keyClicks(name, picked);
        QTRY_VERIFY(QApplication::activePopupWidget());
        press(Qt::Key_Return);
        QTRY_VERIFY(!visibleDialog<QFileDialog>());

        QTRY_COMPARE_WITH_TIMEOUT(library->gridModel()->rowCount(), 2, 30000);
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        QTRY_COMPARE(focused(), library->grid());
        QTRY_COMPARE(library->gridModel()->book(library->grid()->currentIndex().row()).title,
            QStringLiteral("Choisi au clavier"));
        QTRY_VERIFY2(
            AppTestSupport::spokenUnder(window.get())
                .contains(QStringLiteral("«\u00a0Choisi au clavier\u00a0» ajouté à la bibliothèque")),
            qPrintable(AppTestSupport::spokenUnder(window.get()).join(QStringLiteral(" | "))));
        press(QKeyCombination(Qt::CTRL | Qt::Key_F));
        QCOMPARE(spokenName(focused()), QStringLiteral("Rechercher"));
    }

    // The reading statistics with the keys, as a screen reader tells them:
    // opening, the sheet's figures (the totals, the days read lately), which
    // its controls alone would never say; the stepper says the goal it sets;
    // the reminder, with no notification service on the desktop, says why it
    // stays off as the reason shows, and on its check box afterwards.
    void theStatisticsSayTheirFiguresAndTheirChanges()
    {
        const QDateTime evening(QDate(2026, 3, 4), QTime(21, 0));
        AppTestSupport::StartOptions options;
        options.clock = [evening] { return evening; };
        QVERIFY(startApp(std::move(options)));
        QVERIFY(activate(window.get()));
        app->services().stats->record(150);
        QVERIFY2(tabToNamed(QStringLiteral("Lecture")), tabPath());
        press(Qt::Key_Return);
        ReadingStatsView *sheet = nullptr;
        QTRY_VERIFY((sheet = window->statsSheet()) && sheet->isVisible());
        QVERIFY(activate(sheet));
        const QString figures = QAccessible::queryAccessibleInterface(sheet)->text(QAccessible::Description);
        QVERIFY2(
            figures.contains(QStringLiteral("Depuis le début\u00a0: Temps de lecture\u00a0: 2 min, Jours de "
                                            "lecture\u00a0: 1, Livres finis cette année\u00a0: 0.")),
            qPrintable(figures));
        QVERIFY2(figures.contains(QStringLiteral("Quinze derniers jours\u00a0: "))
                && figures.endsWith(QStringLiteral("mercredi 4 mars\u00a0: 2 minutes.")),
            qPrintable(figures));

        QVERIFY2(tabToNamed(QStringLiteral("Se fixer un objectif")), tabPath());
        press(Qt::Key_Space);
        QTRY_VERIFY(sheet->fewerMinutesButton()->isVisible());
        QVERIFY2(tabToNamed(QStringLiteral("Cinq minutes de moins")), tabPath());
        QCOMPARE(focused()->accessibleDescription(), QStringLiteral("20 minutes par jour"));
        press(Qt::Key_Space);
        QTRY_VERIFY2(
            AppTestSupport::spokenUnder(window.get()).contains(QStringLiteral("15 minutes par jour")),
            qPrintable(AppTestSupport::spokenUnder(window.get()).join(QStringLiteral(" | "))));
        QCOMPARE(focused()->accessibleDescription(), QStringLiteral("15 minutes par jour"));

        QVERIFY2(tabToNamed(QStringLiteral("Me le rappeler")), tabPath());
        press(Qt::Key_Space);
        const QString reason = QStringLiteral("Aucun service de notifications ne répond sur ce bureau.");
        QTRY_VERIFY2(AppTestSupport::spokenUnder(window.get()).join(QLatin1Char('\n')).contains(reason),
            qPrintable(AppTestSupport::spokenUnder(window.get()).join(QStringLiteral(" | "))));
        QVERIFY(!sheet->reminderToggle()->isChecked());
        QVERIFY2(sheet->reminderToggle()->accessibleDescription().startsWith(reason),
            qPrintable(sheet->reminderToggle()->accessibleDescription()));
    }

    // Alt and a menu's underlined letter open it, as in every desktop application.
    void menusOpenWithTheirMnemonics_data()
    {
        QTest::addColumn<Qt::Key>("letter");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << Qt::Key_F << QStringLiteral("&Fichier");
        QTest::newRow("Alt+A") << Qt::Key_A << QStringLiteral("&Affichage");
        QTest::newRow("Alt+D") << Qt::Key_D << QStringLiteral("Ai&de");
    }

    void menusOpenWithTheirMnemonics()
    {
        QFETCH(Qt::Key, letter);
        QFETCH(QString, menu);
        start();
        press(QKeyCombination(Qt::ALT | letter));
        QMenu *opened = nullptr;
        QTRY_VERIFY((opened = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QCOMPARE(opened->title(), menu);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // Return on "Suivant", step after step: each step says as it shows its
    // title, its place and what it asks (the window's screen reader hears
    // nothing else change); on the last, the button under the keys says it
    // has become "Commencer".
    void theWelcomeSaysEachStepAsItShows_data()
    {
        QTest::addColumn<int>("forward");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("asks");
        QTest::newRow("the sources") << 1 << QStringLiteral("Ta bibliothèque, étape 2 sur 5. ")
                                     << QStringLiteral(
                                            "D'où viennent tes livres\u00a0? Tu peux choisir les deux");
        QTest::newRow("the model") << 2 << QStringLiteral("Résumés, étape 3 sur 5. ")
                                   << QStringLiteral("Les résumés parlés demandent un modèle de langage.");
        QTest::newRow("the voices") << 3 << QStringLiteral("Voix, étape 4 sur 5. ")
                                    << QStringLiteral("La voix de lecture est celle d'espeak-ng");
        QTest::newRow("ready") << 4 << QStringLiteral("C'est prêt, étape 5 sur 5. Tout est en place. ")
                               << QStringLiteral("Le bouton devient «\u00a0Commencer\u00a0».");
    }
    void theWelcomeSaysEachStepAsItShows()
    {
        QFETCH(int, forward);
        QFETCH(QString, begins);
        QFETCH(QString, asks);
        start(false);
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QVERIFY(activate(welcome));
        QVERIFY2(tabToNamed(QStringLiteral("Suivant")), tabPath());
        for (int step = 0; step < forward; ++step)
            press(Qt::Key_Return);
        QCOMPARE(welcome->steps().position(), forward + 1);
        const auto said = [&] {
            const QStringList spoken = AppTestSupport::spokenUnder(window.get());
            return spoken.isEmpty() ? QString() : spoken.constLast();
        };
        QTRY_VERIFY2(said().startsWith(begins) && said().contains(asks), qPrintable(said()));
        // The keys stayed on the button that moved forward.
        QCOMPARE(focused(), welcome->forwardButton());
    }

    // Each source of the welcome is a stop of the keyboard, read with its
    // state: the books on the device, always chosen, and the Calibre library.
    void everySourceOfTheWelcomeIsATabStop_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("the device") << QStringLiteral("Des fichiers sur l'appareil") << true << true;
        QTest::newRow("Calibre") << QStringLiteral("Une bibliothèque Calibre") << false << false;
    }
    void everySourceOfTheWelcomeIsATabStop()
    {
        QFETCH(QString, source);
        QFETCH(bool, chosen);
        QFETCH(bool, readOnly);
        start(false);
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QVERIFY(activate(welcome));
        welcome->goForward();
        QVERIFY2(tabToNamed(source), tabPath());
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(focused());
        QVERIFY(card->state().checkable);
        QCOMPARE(bool(card->state().checked), chosen);
        QCOMPARE(bool(card->state().readOnly), readOnly);
        QVERIFY2(card->text(QAccessible::Description).contains(QStringLiteral("EPUB"))
                || card->text(QAccessible::Description).contains(QStringLiteral("catalogue")),
            qPrintable(card->text(QAccessible::Description)));
        // Space chooses what can be chosen, and nothing takes away what cannot.
        press(Qt::Key_Space);
        QCOMPARE(bool(QAccessible::queryAccessibleInterface(focused())->state().checked), true);
        QCOMPARE(welcome->steps().wantsCalibre(), !readOnly);
    }

    void returnActsOnTheFocusedButtonOfTheWelcome()
    {
        start(false);
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QVERIFY(activate(welcome));
        auto *pages = welcome->findChild<QStackedWidget *>();
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY2(tabToNamed(QStringLiteral("Suivant")), tabPath());
        press(Qt::Key_Return);
        QCOMPARE(pages->currentIndex(), 1);
        // Return on "Retour" goes back, not forward as the default button would.
        QVERIFY2(tabToNamed(QStringLiteral("Retour")), tabPath());
        press(Qt::Key_Return);
        QCOMPARE(pages->currentIndex(), 0);
        // Return on "Passer" ends the welcome.
        QVERIFY2(tabToNamed(QStringLiteral("Passer")), tabPath());
        press(Qt::Key_Return);
        QTRY_VERIFY(!window->welcomeSheet());
        QVERIFY(app->settings()->hasCompletedWelcome());
    }
};
LIRABEL_TEST(JourneyKeyboardOnlyTests);

#include "tst_JourneyKeyboardOnly.moc"
