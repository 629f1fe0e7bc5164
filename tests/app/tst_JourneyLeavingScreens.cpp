#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/ScreenReaderEar.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QPointer>
#include <QtTest>

#include <functional>

using AppTestSupport::activate;
using Step = WelcomeSteps::Step;
using AppTestSupport::visibleDialog;

namespace {

const QString bookTitle = QStringLiteral("Au clavier");
const QString audiobookTitle = QStringLiteral("Contes du soir");

enum class Screen { settings, bookSheet, reader, readerCarMode, playerCarMode };

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Presses keys where the keyboard is, as a keyboard does.
void press(QKeyCombination keys)
{
    QWidget *target = focused() ? focused() : QApplication::activeWindow();
    QVERIFY2(target, "the keyboard is on no window");
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
}

// What a screen reader says for widget.
QString spokenName(const QWidget *widget)
{
    if (!widget || !widget->accessibleName().isEmpty())
        return widget ? widget->accessibleName() : QString();
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return button ? button->text() : QString();
}

} // namespace

Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(WelcomeSteps::Step)

// Someone who uses the keyboard alone leaves a screen (the settings, a book's
// sheet, the reader, car mode) with Escape and finds the keyboard on the
// control that opened it, in the window under it: the keys go on working
// there, whether or not a window manager hands the keyboard back. The
// welcome's Escape does what its "Passer" does.
class JourneyLeavingScreensTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    // Where a screen is opened from: the control with the keyboard, the keys
    // that open the screen there, and the screen once it shows.
    struct Doorway {
        QPointer<QWidget> opener;
        QKeyCombination keys;
        std::function<QWidget *()> screen;
    };

    void start(bool welcomeDone = true)
    {
        AppTestSupport::StartOptions options;
        options.welcomeDone = welcomeDone;
        QVERIFY(startApp(std::move(options)));
        QVERIFY(activate(window.get()));
    }

    LibraryView *library() const { return window->libraryView(); }

    // The library with one book in it, imported from path.
    void importBook(const QString &path)
    {
        window->openFiles({ path });
        QTRY_VERIFY_WITH_TIMEOUT(
            library()->gridModel()->rowCount() == 1 && !library()->gridModel()->isImporting(0), 30000);
    }

    QString writePdf() const
    {
        const QString path = env->path(bookTitle + QStringLiteral(".pdf"));
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("Le vent se leva sur la lande."), QStringLiteral("La nuit tomba sans bruit.") },
            bookTitle);
        return path;
    }

    // Tab until the control named name has the keyboard; false when Tab never reaches it.
    static bool tabTo(const QString &name)
    {
        for (int i = 0; i < 40; ++i) {
            if (spokenName(focused()) == name)
                return true;
            QTest::keyClick(focused() ? focused() : QApplication::activeWindow(), Qt::Key_Tab);
        }
        return false;
    }

    // The book's sheet, opened with Return on its card, ready to read.
    BookDetailView *openSheet()
    {
        library()->grid()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(library()->grid(), Qt::Key_Home);
        QTest::keyClick(library()->grid(), Qt::Key_Return);
        BookDetailView *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = library()->bookSheet()) && sheet->isVisible(); })
            || !QTest::qWaitFor(
                [&] { return sheet->preparation()->phase().kind == BookPreparation::Phase::Kind::ready; },
                30000))
            return nullptr;
        return activate(sheet) ? sheet : nullptr;
    }

    // The keyboard on the control that opens screen, in the window under it.
    Doorway reach(Screen screen)
    {
        const auto carScreen = [] { return static_cast<QWidget *>(visibleDialog<DrivingModeView>()); };
        switch (screen) {
        case Screen::settings:
            press(QKeyCombination(Qt::CTRL | Qt::Key_F));
            return { focused(), QKeyCombination(Qt::CTRL | Qt::Key_Comma),
                [this]() -> QWidget * { return window->settingsSheet(); } };
        case Screen::bookSheet:
            importBook(writePdf());
            library()->grid()->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Home);
            return { focused(), QKeyCombination(Qt::Key_Return),
                [this]() -> QWidget * { return library()->bookSheet(); } };
        case Screen::reader:
            importBook(writePdf());
            if (!openSheet() || !tabTo(QStringLiteral("Lire (PDF)")))
                return {};
            return { focused(), QKeyCombination(Qt::Key_Return),
                [] { return static_cast<QWidget *>(visibleDialog<ReaderView>()); } };
        case Screen::readerCarMode: {
            importBook(writePdf());
            ReaderView *reader = AppTestSupport::openOnlyBook(*window, AppTestSupport::Opening::keyboard);
            if (!reader || !activate(reader) || !tabTo(QStringLiteral("Mode voiture")))
                return {};
            return { focused(), QKeyCombination(Qt::Key_Return), carScreen };
        }
        case Screen::playerCarMode: {
            const QString folder = env->path(audiobookTitle);
            const QString error = AudioFixtures::makeAudiobook(
                folder, audiobookTitle, { QStringLiteral("Le loup"), QStringLiteral("La chèvre") }, 8);
            if (!error.isEmpty()) {
                qWarning() << error;
                return {};
            }
            importBook(folder);
            AudiobookView *player = AppTestSupport::listenFrom(openSheet());
            if (!player || !activate(player) || !tabTo(QStringLiteral("Mode voiture")))
                return {};
            return { focused(), QKeyCombination(Qt::Key_Return), carScreen };
        }
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void theKeyboardComesBackToWhatOpenedAScreen_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("Réglages, from the library's search") << Screen::settings;
        QTest::newRow("a book's sheet, from its card") << Screen::bookSheet;
        QTest::newRow("the reader, from the sheet's Lire") << Screen::reader;
        QTest::newRow("car mode, from the reader") << Screen::readerCarMode;
        QTest::newRow("car mode, from the audiobook player") << Screen::playerCarMode;
    }
    void theKeyboardComesBackToWhatOpenedAScreen()
    {
        QFETCH(Screen, screen);
        start();
        const Doorway door = reach(screen);
        QVERIFY2(door.opener, "the keyboard never reached the control that opens the screen");
        QWidget *under = door.opener->window();
        QCOMPARE(QApplication::activeWindow(), under);

        press(door.keys);
        QPointer<QWidget> opened;
        QTRY_VERIFY_WITH_TIMEOUT((opened = door.screen()) && opened->isVisible(), 30000);
        QVERIFY(activate(opened));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!opened || !opened->isVisible());

        // Back where the user was, the keyboard with it.
        QTRY_COMPARE(QApplication::activeWindow(), under);
        QCOMPARE(focused(), door.opener.data());
        // And the keys work there: the same keys open the screen again.
        press(door.keys);
        QTRY_VERIFY_WITH_TIMEOUT((opened = door.screen()) && opened->isVisible(), 30000);
    }

    // The reader covers the sheet it opened: a screen reader names the
    // reader alone (Orca said "1 unfocused dialog" with it, the sheet out of
    // reach under it). The sheet stays shown under it all the same, so that
    // closing the reader hands the sheet the keys, and closing the sheet
    // hands them to the library, where they still work.
    void theReaderIsNamedAloneOverItsSheet()
    {
        start();
        const Doorway door = reach(Screen::reader);
        QVERIFY2(door.opener, "the keyboard never reached the button that opens the book");
        const QPointer<QWidget> sheet = door.opener->window();
        press(door.keys);
        QPointer<QWidget> reader;
        QTRY_VERIFY_WITH_TIMEOUT((reader = door.screen()) && reader->isVisible(), 30000);
        QTRY_COMPARE(QApplication::activeWindow(), reader.data());
        ScreenReaderEar ear;
        ear.windowComesBack(reader);
        QCOMPARE(ear.said().last(), bookTitle);
        QVERIFY(sheet->isVisible());

        press(Qt::Key_Escape);
        QTRY_VERIFY(!reader || !reader->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        QCOMPARE(focused(), door.opener.data());
        QVERIFY(!QAccessible::queryAccessibleInterface(sheet)->state().offscreen);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(library()->bookSheet() && library()->bookSheet()->isVisible(), 30000);
    }

    // Escape on the welcome is its "Passer", on every step that shows it:
    // the welcome ends, marked done, and the keyboard is in the library. On
    // the last step, where only "Commencer" ends it, Escape does nothing.
    void escapeSkipsTheWelcome_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Bienvenue") << Step::welcome << true;
        QTest::newRow("Ta bibliothèque") << Step::library << true;
        QTest::newRow("Voix") << Step::voices << true;
        QTest::newRow("C'est prêt") << Step::ready << false;
    }
    void escapeSkipsTheWelcome()
    {
        QFETCH(Step, step);
        QFETCH(bool, ends);
        start(false);
        QPointer<WelcomeView> welcome;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QVERIFY(activate(welcome));
        for (int i = 0; i < 5 && welcome->steps().step() != step; ++i) {
            QVERIFY(tabTo(QStringLiteral("Suivant")));
            press(Qt::Key_Return);
        }
        QCOMPARE(welcome->steps().step(), step);
        QCOMPARE(welcome->skipButton()->isVisible(), ends);

        press(Qt::Key_Escape);
        if (!ends) {
            QVERIFY(welcome && welcome->isVisible());
            QVERIFY(!app->settings()->hasCompletedWelcome());
            // "Commencer" still ends it.
            QVERIFY(tabTo(QStringLiteral("Commencer")));
            press(Qt::Key_Return);
        }
        QTRY_VERIFY(!window->welcomeSheet());
        QVERIFY(app->settings()->hasCompletedWelcome());
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        QVERIFY(focused() && focused()->window() == window.get());
        // The library's keys answer.
        press(QKeyCombination(Qt::CTRL | Qt::Key_F));
        QCOMPARE(spokenName(focused()), QStringLiteral("Rechercher"));
    }
};

LIRABEL_TEST(JourneyLeavingScreensTests);

#include "tst_JourneyLeavingScreens.moc"
