/*
 * Drives the real application window through accessible actions, keys and clicks, and checks the
 * live widgets beside what their QAccessible interfaces report. A test first calls start(), since
 * the helpers all work on the window it creates, then uses them to open a book and reach the
 * reader, player or sheet that holds the control under test. These helpers give null when a step
 * fails, and the test stops at its own check of the result. Data tables say which control to work,
 * by which means, and what must follow. As init() and cleanup() also run around each data row, a
 * row begins with a newly started app.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingServices.h"
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// In milliseconds, for the steps that wait on importing, page text, narration or car mode. A wait
// ends as soon as its condition holds, so a high ceiling costs time only when something fails.
constexpr int engineTimeout = 30000;

// Written into the test PDF and later selected, translated or kept in the notebook. The one
// constant serves both sides, so the text looked for is the text on the page.
const QString passage = QStringLiteral("The old sailor walked slowly down to the harbour.");

// Where a menu button is: what the user has done before reaching it.
enum class Place { reader, selection, bilingual, listening, translationPanel, carScreen, vocabulary };
// How the menu is opened: an assistive tool's action, or the keyboard.
enum class Means { press, showMenu, keyboard };

// Gives null both when the object has no accessible interface and when that interface offers no
// actions. The result belongs to the interface, which Qt keeps, so callers must not delete it.
QAccessibleActionInterface *actionsOf(QObject *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->actionInterface() : nullptr;
}

// The visible tool button under root named name, or whose object name is
// name without its leading '#'.
QToolButton *menuButton(QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (!name.startsWith(QLatin1Char('#')))
        return AppTestSupport::control<QToolButton>(root, name);
    // mid(1) drops the mark: "#languageButton" searches for the object name "languageButton".
    // Hidden buttons of that name are passed over and the first visible one is taken.
    for (QToolButton *button : root->findChildren<QToolButton *>(name.mid(1))) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

// Lets both enums travel in the QVariants behind addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Means)

// What a screen reader does where a mouse would click, in the real window:
// the menus behind the reader's, the panes' and the sheets' buttons open
// through the buttons' own actions and stay open once the call is over; a
// chapter of the player's list is jumped to by its action as by Enter.
class JourneyAssistiveActionsTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    void start()
    {
        AppTestSupport::StartOptions options;
        // The rows for the pane's and the panel's language expect their menus to open on
        // "Français", which rests on this setting.
        options.settings
            = [](AppSettings *settings) { settings->setTranslationLanguage(QStringLiteral("fr")); };
        QVERIFY(startApp(std::move(options)));
    }

    LibraryView *library() const { return window->libraryView(); }

    // One book opened from the desktop, on its sheet; returns the sheet.
    BookDetailView *openSheetOf(const QString &path)
    {
        // Expects an empty library. The wait below is for exactly one row, so a second book opened
        // in the same run would make two, and the call would time out and return null.
        window->openFiles({ path });
        // A card still being imported is no book of the library yet.
        LibraryGridModel *grid = library()->gridModel();
        if (!QTest::qWaitFor([&] { return grid->rowCount() == 1 && !grid->isImporting(0); }, engineTimeout))
            return nullptr;
        library()->select(library()->gridModel()->book(0));
        // Read straight after select(), with no wait: the sheet has to exist by the time select()
        // returns. Only its appearance on screen is waited for.
        BookDetailView *sheet = library()->bookSheet();
        return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
    }

    // An English page in the reader, ready to be read aloud and translated.
    ReaderView *openReader()
    {
        const QString pdf = env->path(QStringLiteral("harbour.pdf"));
        TestPdfs::writeTextPdf(pdf, { passage + QStringLiteral("\nThe boats were already out at sea.") },
            QStringLiteral("Harbour"));
        BookDetailView *sheet = openSheetOf(pdf);
        QAbstractButton *read = nullptr;
        // The button may come later than the sheet, so it is looked up again on each try; the
        // assignment inside the condition leaves the one found in read.
        if (!sheet
            || !QTest::qWaitFor(
                [&] { return (read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)"))); },
                engineTimeout))
            return nullptr;
        QTest::mouseClick(read, Qt::LeftButton);
        // The wait's own result is dropped. After a timeout the caller gets what the last look
        // found: null if no reader was visible, or a reader whose text has not come yet.
        ReaderView *reader = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (reader = AppTestSupport::visibleDialog<ReaderView>()) && reader->hasTextSource(); },
            engineTimeout);
        return reader;
    }

    // Answers with a bool instead of asserting, because QVERIFY can only be used in functions
    // returning void and the callers return widgets. A disabled button counts as a failure here,
    // since clicking it would do nothing and the cause would show up only later.
    static bool click(QWidget *root, const QString &name)
    {
        QAbstractButton *button = AppTestSupport::control(root, name);
        if (!button || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // The window or pane place shows, reached the way a user gets there.
    QWidget *reach(Place place)
    {
        // Treated apart from the other places because the reader is only a means here: it has to
        // be opened, used and closed again before the notebook is opened from the library.
        if (place == Place::vocabulary) {
            // A passage kept from the translation panel, as the user keeps
            // one: an empty notebook has nothing to export.
            ReaderView *reader = openReader();
            if (!reader || !AppTestSupport::keepInNotebook(reader, passage))
                return nullptr;
            reader->close();
            if (!QTest::qWaitFor([] { return !AppTestSupport::visibleDialog<ReaderView>(); })
                || !click(library(), QStringLiteral("Vocabulaire")))
                return nullptr;
            (void)QTest::qWaitFor(
                [&] { return window->vocabularySheet() && window->vocabularySheet()->isVisible(); });
            return window->vocabularySheet();
        }
        // The remaining places all begin from an open reader. Each call imports the PDF anew, so
        // reach() is meant to be called once per started app.
        ReaderView *reader = openReader();
        if (!reader)
            return nullptr;
        switch (place) {
        case Place::reader:
            return reader;
        // The highlight button is looked for under the returned widget, so this gives the reader
        // and not the selection.
        case Place::selection:
            return AppTestSupport::selectPassage(reader, passage) ? reader : nullptr;
        case Place::bilingual:
            if (!click(reader->toolbar(), QStringLiteral("Bilingue")) || !QTest::qWaitFor([&] {
                    return reader->translationPane() && reader->translationPane()->isVisible();
                }))
                return nullptr;
            // The reader is the root for this place because its rows look for a "Écouter" button
            // as well as buttons of the translation pane, and both are found under it.
            return reader;
        case Place::listening:
            if (!click(reader->toolbar(), QStringLiteral("Écouter")))
                return nullptr;
            (void)QTest::qWaitFor(
                [&] { return reader->narrationBar() && reader->narrationBar()->isVisible(); }, engineTimeout);
            // Checked again because the wait's result was dropped: a bar that never showed gives
            // null, and the caller reports the place as not reached.
            return reader->narrationBar() && reader->narrationBar()->isVisible() ? reader : nullptr;
        case Place::translationPanel:
            return AppTestSupport::translatePassage(reader, passage);
        case Place::carScreen:
            if (!click(reader->toolbar(), QStringLiteral("Mode voiture")))
                return nullptr;
            (void)QTest::qWaitFor(
                [] { return AppTestSupport::visibleDialog<DrivingModeView>(); }, engineTimeout);
            return AppTestSupport::visibleDialog<DrivingModeView>();
        // Dealt with before the switch. It is listed so that the switch names each Place, which
        // lets the compiler warn when a new one is added and not handled.
        case Place::vocabulary:
            break;
        }
        return nullptr;
    }

    // The player on a folder of three chapters.
    AudiobookView *openPlayer()
    {
        const QString folder = env->path(QStringLiteral("Contes"));
        if (!QDir().mkpath(folder))
            return nullptr;
        // The numbers in the names put the tracks in order: "03 Le renard" is the third chapter,
        // index 2, which chapterJumpsByEveryMeans picks and checks by name.
        for (const QString &track : { QStringLiteral("01 Le loup.wav"), QStringLiteral("02 La chèvre.wav"),
                 QStringLiteral("03 Le renard.wav") }) {
            AudioFixtures::Recipe recipe;
            // Played at normal speed from the start, the third track would not be reached for 40
            // seconds. A test that sees it within a few seconds has therefore seen the jump and
            // not playback running on.
            recipe.seconds = 20;
            // make() returns an error text, so an empty string means the file was written.
            if (!AudioFixtures::make(QDir(folder).filePath(track), recipe).isEmpty())
                return nullptr;
        }
        BookDetailView *sheet = openSheetOf(folder);
        if (!sheet)
            return nullptr;
        QPushButton *open = nullptr;
        if (!QTest::qWaitFor([&] { return (open = sheet->findChild<QPushButton *>(QStringLiteral("open"))); },
                engineTimeout))
            return nullptr;
        QTest::mouseClick(open, Qt::LeftButton);
        AudiobookView *player = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (player = AppTestSupport::visibleDialog<AudiobookView>()) && player->page() == 2; },
            engineTimeout);
        // A visible player is not enough: one that has not come to page 2 when the wait ends is
        // given back as null.
        return player && player->page() == 2 ? player : nullptr;
    }

    // The player with its chapter list open.
    AudiobookChaptersSheet *openChapters()
    {
        // Only the chapter sheet is handed back; chapterJumpsByEveryMeans finds the player again
        // as the sheet's parent.
        AudiobookView *player = openPlayer();
        if (!player || !click(player, QStringLiteral("Chapitres")))
            return nullptr;
        (void)QTest::qWaitFor([] { return AppTestSupport::visibleDialog<AudiobookChaptersSheet>(); });
        return AppTestSupport::visibleDialog<AudiobookChaptersSheet>();
    }

private slots:
    // Runs once, before the first test starts the app. A value already in the environment is kept,
    // while an empty one counts as unset.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }
    void init() { enterHome(); }
    // The check makes a failed leaveHome() count against the test that has just run.
    void cleanup() { QVERIFY(leaveHome()); }

    // Each menu opens on its ticked entry, else its first, which a screen
    // reader then says: opened on nothing, it said nothing.
    void menuButtonsOpenWithoutAMouse_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("button");
        QTest::addColumn<Means>("means");
        QTest::addColumn<QString>("opensOn");
        // Each entry gives a Press row, and a keyboard row as well when focusable is set. The ten
        // entries here all set it, so with the separate ShowMenu row the table has 21 rows.
        const struct {
            const char *row;
            Place place;
            const char *button;
            bool focusable;
            const char *opensOn;
        } buttons[] = {
            { "highlight", Place::selection, "Surligner", true, "Jaune" },
            { "listen in either language", Place::bilingual, "Écouter", true, "Langue originale" },
            { "pane's language", Place::bilingual, "#languageButton", true, "Français" },
            { "pane's actions", Place::bilingual, "Actions de traduction", true, "Retraduire cette page" },
            { "annotations", Place::reader, "Annotations", true, "Masquer les annotations" },
            { "listening speed", Place::listening, "Vitesse", true, "1×" },
            { "listening language", Place::listening, "Langue de lecture audio", true, "Anglais" },
            { "panel's language", Place::translationPanel, "#languageButton", true, "Français" },
            { "car screen's language", Place::carScreen, "Langue d'écoute", true, "Langue du livre" },
            { "notebook export", Place::vocabulary, "Exporter", true, "Copier pour Anki" },
        };
        for (const auto &entry : buttons) {
            QTest::addRow("%s by Press", entry.row) << entry.place << QString::fromUtf8(entry.button)
                                                    << Means::press << QString::fromUtf8(entry.opensOn);
            if (entry.focusable)
                QTest::addRow("%s by keyboard", entry.row)
                    << entry.place << QString::fromUtf8(entry.button) << Means::keyboard
                    << QString::fromUtf8(entry.opensOn);
        }
        // A split button: Press starts car mode, ShowMenu opens the language choice.
        QTest::newRow("car mode's language by ShowMenu")
            << Place::reader << QStringLiteral("Mode voiture") << Means::showMenu
            << QStringLiteral("Langue du livre");
    }
    // Reaches the place, finds the button and its menu, then takes one of two ways. Keyboard rows
    // observe the menu from a timer and return early; the others go through the button's
    // accessible interface and look at the menu after the call.
    void menuButtonsOpenWithoutAMouse()
    {
        QFETCH(Place, place);
        QFETCH(QString, button);
        QFETCH(Means, means);
        QFETCH(QString, opensOn);
        start();
        QWidget *root = reach(place);
        QVERIFY2(root, "the place was not reached");
        QToolButton *control = menuButton(root, button);
        QVERIFY2(control, qPrintable(button));
        QMenu *menu = AccessibleMenuButton::menuOf(control);
        QVERIFY(menu);
        // The menu must be closed to begin with, or finding it open later would prove nothing
        // about the key or the action.
        QVERIFY(!menu->isVisible());

        if (means == Means::keyboard) {
            // Qt's own key handling opens the menu inside the key press; the
            // entry it opens on is looked at before it is closed.
            QPointer<QWidget> opened;
            QString openedOn;
            int looks = 0;
            // The key press does not return until the menu has closed, so the look and the close
            // must come from a timer that fires in the menu's own event loop. It has to be started
            // before the key is sent, or nothing would end the press.
            QTimer watch;
            watch.setInterval(20);
            connect(&watch, &QTimer::timeout, this, [&] {
                auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!popup)
                    return;
                opened = popup;
                // An open menu with no active entry gets 100 looks, 20 ms apart, so about two
                // seconds. After that "<nothing>" is recorded: the menu is still closed, and the
                // comparison fails with a text that says why.
                if (!popup->activeAction() && ++looks < 100)
                    return;
                openedOn
                    = popup->activeAction() ? popup->activeAction()->text() : QStringLiteral("<nothing>");
                popup->close();
            });
            watch.start();
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Space);
            QTRY_VERIFY(!openedOn.isEmpty());
            QCOMPARE(opened.data(), menu);
            QCOMPARE(openedOn, opensOn);
            return;
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        // The role tells a screen reader what a press will do: ButtonMenu where it opens the menu,
        // ButtonDropDown for the split car mode button, whose menu has an action of its own.
        QCOMPARE(accessible->role(),
            means == Means::press ? QAccessible::ButtonMenu : QAccessible::ButtonDropDown);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QVERIFY(accessible->state().hasPopup);
        QAccessibleActionInterface *actions = actionsOf(control);
        QVERIFY(actions);
        const QString action = means == Means::press ? QAccessibleActionInterface::pressAction()
                                                     : QAccessibleActionInterface::showMenuAction();
        QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(',')));
        // The call returns with the menu open, as a screen reader needs.
        actions->doAction(action);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), menu);
        // Waited for apart from the menu's visibility, as the entry may become active a moment
        // after the menu shows.
        QTRY_VERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), opensOn);
        bool entries = false;
        for (const QAction *entry : menu->actions())
            entries = entries || (entry->isVisible() && !entry->isSeparator() && !entry->text().isEmpty());
        QVERIFY(entries);
        menu->close();
    }

    // The split button's own action still starts car mode.
    void carModeStartsByPress()
    {
        start();
        QWidget *reader = reach(Place::reader);
        QVERIFY(reader);
        QToolButton *car = menuButton(reader, QStringLiteral("Mode voiture"));
        QVERIFY(car);
        QAccessibleActionInterface *actions = actionsOf(car);
        QVERIFY(actions);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(AppTestSupport::visibleDialog<DrivingModeView>(), engineTimeout);
        // Press must start car mode without also opening the language menu, which belongs to
        // ShowMenu.
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Menus behind push buttons (the empty library's "Ajouter un livre", the
    // player's speed and sleep timer) show a screen reader their entries; an
    // entry pressed through its own action does its work and the menu closes.
    void pushButtonMenusShowTheirEntriesAndCloseAfterAPress_data()
    {
        QTest::addColumn<bool>("inThePlayer");
        QTest::addColumn<QString>("button");
        // Counts from 0 over the entries that can be pressed, leaving out separators: 3 means the
        // fourth such entry, wherever separators fall.
        QTest::addColumn<int>("entry");
        QTest::newRow("Ajouter un livre") << false << QStringLiteral("Ajouter un livre") << 0;
        QTest::newRow("Vitesse") << true << QStringLiteral("Vitesse") << 3;
        QTest::newRow("Minuterie de sommeil") << true << QStringLiteral("Minuterie de sommeil") << 2;
    }
    void pushButtonMenusShowTheirEntriesAndCloseAfterAPress()
    {
        QFETCH(bool, inThePlayer);
        QFETCH(QString, button);
        QFETCH(int, entry);
        start();
        // The two views are different types, so one is cast to QWidget to give the conditional a
        // common type. Without the player no book is opened, which leaves the library empty.
        QWidget *root = inThePlayer ? static_cast<QWidget *>(openPlayer()) : library();
        QVERIFY(root);
        auto *control = AppTestSupport::control<QPushButton>(root, button);
        QVERIFY2(control, qPrintable(button));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QCOMPARE(accessible->role(), QAccessible::ButtonMenu);
        QVERIFY(accessible->state().hasPopup);
        actionsOf(control)->doAction(QAccessibleActionInterface::pressAction());
        QMenu *menu = AccessibleMenuButton::menuOf(control);
        QTRY_VERIFY(menu && menu->isVisible());
        // While its menu is open the button has exactly one accessible child, the menu itself; a
        // screen reader gets from the button to the entries through it.
        QCOMPARE(accessible->childCount(), 1);
        QAccessibleInterface *shown = accessible->child(0);
        QCOMPARE(shown->object(), menu);
        QList<QAccessibleInterface *> entries;
        for (int i = 0; i < shown->childCount(); ++i) {
            QAccessibleInterface *item = shown->child(i);
            if (item->role() != QAccessible::Separator && item->actionInterface()
                && item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                entries << item;
        }
        QVERIFY(entries.size() > entry);
        QAction *chosen = qobject_cast<QAction *>(entries.at(entry)->object());
        QVERIFY(chosen);
        // The spy must be in place before the entry is pressed. The count and the closed menu are
        // then checked without waiting, so both must be done when doAction() returns, and a second
        // trigger would fail the test.
        QSignalSpy triggered(chosen, &QAction::triggered);
        entries.at(entry)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(triggered.size(), 1);
        QVERIFY(!menu->isVisible());
        // The entry chosen may have opened a file picker, which is dismissed so that it does not
        // outlast the test.
        if (QFileDialog *picker = AppTestSupport::visibleDialog<QFileDialog>())
            picker->reject();
    }

    // A screen reader picks a combo box's entry by selecting it in the open
    // list, then closes the list: the entry is the choice, as with a click.
    void comboEntryPickedInTheOpenListSticks()
    {
        start();
        QVERIFY(click(library(), QStringLiteral("Réglages")));
        QTRY_VERIFY(window->settingsSheet() && window->settingsSheet()->isVisible());
        auto *driving = AppTestSupport::control<QComboBox>(
            window->settingsSheet(), QStringLiteral("En voiture, écouter en"));
        QVERIFY(driving);
        // Starting on entry 0 makes entry 2 a real change, so the checks at the end cannot pass on
        // the initial state.
        QCOMPARE(driving->currentIndex(), 0);
        const int chosen = 2;
        QAccessibleActionInterface *actions = actionsOf(driving);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(driving->view()->isVisible());
        const QModelIndex entry = driving->model()->index(chosen, driving->modelColumn());
        // Moves the selection alone: no click or key reaches the list, so the combo box has to
        // take its choice from the selected entry.
        driving->view()->selectionModel()->select(entry, QItemSelectionModel::ClearAndSelect);
        // The same action opens the list and, when it is open, closes it.
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!driving->view()->isVisible());
        QCOMPARE(driving->currentIndex(), chosen);
        // The setting holds the entry's data and not its shown text. Comparing with an optional
        // also makes the test fail if no language was stored.
        QCOMPARE(app->settings()->drivingLanguage(), std::optional(driving->itemData(chosen).toString()));
        QCOMPARE(QAccessible::queryAccessibleInterface(driving)->text(QAccessible::Value),
            driving->itemText(chosen));
    }

    // The import dialog, reached through "Ajouter" by its action: its detail
    // columns show their French headers whole, folders are called folders in
    // French, and its pickers have names.
    void importDialogIsWholeAndFrench()
    {
        start();
        QVERIFY(QDir().mkpath(env->path(QStringLiteral("Livres"))));
        QToolButton *add = menuButton(library(), QStringLiteral("Ajouter"));
        QVERIFY(add);
        QMenu *menu = AccessibleMenuButton::menuOf(add);
        QVERIFY(menu);
        QAccessibleActionInterface *actions = actionsOf(add);
        QVERIFY(actions);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(menu->isVisible());
        QAction *files = menu->findChild<QAction *>(QStringLiteral("importFiles"));
        QVERIFY(files);
        // The action is found through the menu but triggered directly, once the menu is closed, so
        // no popup is open when the file dialog appears.
        menu->close();
        files->trigger();
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = AppTestSupport::visibleDialog<QFileDialog>()));
        // The tree with its columns is shown only in the detail view, and the visibility check
        // below depends on that.
        picker->setViewMode(QFileDialog::Detail);
        picker->setDirectory(env->root());
        auto *view = picker->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view && view->isVisible());
        QHeaderView *header = view->header();
        // True when each shown column is at least as wide as its header asks and all of them
        // together fit the view. Columns of 300, 80, 90 and 130 pixels need 600: a viewport of 600
        // passes, one of 599 would cut the last column off.
        const auto columnsFit = [&] {
            int used = 0;
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section))
                    continue;
                if (header->sectionSize(section) < header->sectionSizeHint(section))
                    return false;
                used += header->sectionSize(section);
            }
            return used <= view->viewport()->width();
        };
        QTRY_VERIFY2(
            columnsFit(), qPrintable(QStringLiteral("%1 px for the columns").arg(view->viewport()->width())));
        const QModelIndex folder
            = picker->findChild<QFileSystemModel *>()->index(env->path(QStringLiteral("Livres")));
        // Column 2 of Qt's file system model is the type. The model reads the folder in the
        // background, hence the retry.
        QTRY_COMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("Dossier"));
        // These are the object names Qt's own dialog gives its folder and file type pickers.
        for (const char *combo : { "lookInCombo", "fileTypeCombo" }) {
            auto *picked = picker->findChild<QComboBox *>(QLatin1String(combo));
            QVERIFY(picked);
            QVERIFY2(
                !QAccessible::queryAccessibleInterface(picked)->text(QAccessible::Name).isEmpty(), combo);
        }
        picker->reject();
    }

    // A chapter of the list: its action jumps there as Enter and a click do,
    // and the list goes away.
    void chapterJumpsByEveryMeans_data()
    {
        QTest::addColumn<QString>("means");
        QTest::newRow("Press") << QStringLiteral("press");
        QTest::newRow("Enter") << QStringLiteral("enter");
        QTest::newRow("click") << QStringLiteral("click");
    }
    void chapterJumpsByEveryMeans()
    {
        QFETCH(QString, means);
        start();
        // Held in a QPointer because the sheet may be deleted as it closes. The last check accepts
        // either outcome, a sheet gone or one merely hidden.
        QPointer<AudiobookChaptersSheet> sheet = openChapters();
        QVERIFY(sheet);
        auto *list = sheet->findChild<QTreeWidget *>();
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), 3);
        auto *player = qobject_cast<AudiobookView *>(sheet->parentWidget());
        QVERIFY(player);
        // Tracks count from 0 like the rows of the list, so row 2 must lead to track 2; beginning
        // on track 0 makes that a visible move.
        QCOMPARE(player->playback()->currentPosition().track, qint64(0));
        const int chosen = 2;
        if (means == QLatin1String("press")) {
            QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
            QVERIFY(rows);
            // One accessible child per chapter, with none for a header or single cells, is what
            // makes child(chosen) the chosen chapter's row.
            QCOMPARE(rows->childCount(), 3);
            QAccessibleInterface *row = rows->child(chosen);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QVERIFY2(row->text(QAccessible::Name).contains(QStringLiteral("Le renard")),
                qPrintable(row->text(QAccessible::Name)));
            QVERIFY(row->actionInterface());
            QVERIFY(
                row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else if (means == QLatin1String("enter")) {
            list->setFocus();
            list->setCurrentItem(list->topLevelItem(chosen));
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport
            // and not to the list around it.
            const QRect cell = list->visualItemRect(list->topLevelItem(chosen));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        }
        QTRY_COMPARE(player->playback()->currentPosition().track, qint64(chosen));
        QTRY_VERIFY(!sheet || !sheet->isVisible());
    }
};

LIRABEL_TEST(JourneyAssistiveActionsTests);

#include "tst_JourneyAssistiveActions.moc"
