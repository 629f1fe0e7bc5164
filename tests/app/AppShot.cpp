// The main window at 1280×800 for a look under Xvfb:
//   app_shot <library|welcome|settings|icon> shot.png
//   app_shot <connected|sheet|reader|audiobook> shot.png servers.json
// The second form runs the user's journey up to that state against the
// Digest calibre-server described by servers.json (the test fixture's), in
// a throw-away home.
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/PdfSelection.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"

#include "tests/app/AppTestSupport.h"
#include "tests/mediainfo/AudioFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

using AppTestSupport::visibleDialog;

// Steps run one after the other, each once its condition holds.
class Script : public QObject
{
public:
    // ready is asked again at each tick until it holds, so it should only look at state; act runs
    // once, right after ready returned true.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // The polling starts here, but no tick arrives before the event loop runs.
    explicit Script(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &Script::tick);
        m_timer.start(100);
        m_clock.start();
    }

private:
    // Takes at most one step per tick, so steps are about 100 ms apart even when their conditions
    // already hold, and what one act started gets event loop time before the next condition is
    // asked.
    void tick()
    {
        // The clock is never restarted, so the three minutes cover the whole list rather than one
        // step. The warning gives the zero-based index of the step that was being waited for.
        if (m_clock.elapsed() > 180000) {
            qWarning("app_shot: step %d never became ready", m_next);
            QApplication::exit(1);
            return;
        }
        // After the last step the timer goes on ticking without effect while a delayed shot is
        // pending; the bounds test comes first so that ready is not read past the end.
        if (m_next >= m_steps.size() || !m_steps[m_next].ready())
            return;
        m_steps[m_next++].act();
    }

    QList<Step> m_steps;
    int m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// For a step that needs nothing beyond its turn in the list.
bool always()
{
    return true;
}

// The first row whose title matches exactly, or -1 while the grid has none, which lets a step poll
// for a book that is still being added.
int rowOf(LibraryView *library, const QString &title)
{
    for (int row = 0; row < library->gridModel()->rowCount(); ++row) {
        if (library->gridModel()->book(row).title == title)
            return row;
    }
    return -1;
}

void shoot(const QString &out)
{
    // Window 0 stands for the whole screen, so dialogs that are windows of their own are in the
    // picture too. A grab or a write that fails ends the program with 1.
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(out);
    QApplication::exit(saved ? 0 : 1);
}

// The journey's states: each list ends with the shot.
QList<Script::Step> journey(const QString &state, const QString &out, MainWindow &window,
    LirabelApplication &app, const QString &scratch)
{
    // The steps run after this function has returned, so they hold copies of the pointer and the
    // strings. window and app are held by reference and must outlive the Script.
    LibraryView *library = window.libraryView();
    const QString prince = QStringLiteral("Le Petit Prince");
    const QString audiobook = QStringLiteral("Contes du soir");
    QList<Script::Step> steps;
    // This journey makes its own book and returns early, so it never switches the library to the
    // calibre source that the other states need.
    if (state == QLatin1String("audiobook")) {
        steps << Script::Step { always, [&window, scratch, audiobook] {
                                   const QString folder = QDir(scratch).filePath(audiobook);
                                   QDir().mkpath(folder);
                                   for (const QString &track : { QStringLiteral("01 Le loup.mp3"),
                                            QStringLiteral("02 La chèvre.mp3") }) {
                                       AudioFixtures::Recipe recipe;
                                       // Thirty seconds a track leaves playback well short of the
                                       // end when the last step takes the shot.
                                       recipe.seconds = 30;
                                       AudioFixtures::make(QDir(folder).filePath(track), recipe);
                                   }
                                   window.openFiles({ folder });
                               } };
        // Opening the folder does not promise a row at once, so the selection waits until the
        // title is in the grid.
        steps << Script::Step { [library, audiobook] { return rowOf(library, audiobook) >= 0; },
            [library, audiobook] {
                library->select(library->gridModel()->book(rowOf(library, audiobook)));
            } };
        // The sheet may not exist yet, hence the null test before its preparation is asked. The
        // url and format are read only once the phase is ready.
        steps << Script::Step { [library] {
                                   return library->bookSheet()
                                       && library->bookSheet()->preparation()->phase().kind
                                       == BookPreparation::Phase::Kind::ready;
                               },
            [library] {
                const auto phase = library->bookSheet()->preparation()->phase();
                library->bookSheet()->open(phase.url, phase.format);
            } };
        steps << Script::Step {
            [] { return visibleDialog<AudiobookView>() && visibleDialog<AudiobookView>()->page() == 2; },
            [] { visibleDialog<AudiobookView>()->playback()->togglePlayPause(); }
        };
        // Both the utterance and its elapsed value can be unset. Waiting until elapsed passes 2
        // makes the shot show playback under way, not merely requested.
        steps << Script::Step {
            [] {
                const auto *utterance
                    = visibleDialog<AudiobookView>()->playback()->player()->state().utterance();
                return utterance && utterance->elapsed && *utterance->elapsed > 2;
            },
            [out] { shoot(out); }
        };
        return steps;
    }

    // The source can be switched only once the calibre side exists, which happens some time after
    // the start.
    steps << Script::Step { [&app] { return app.library()->calibre() != nullptr; },
        [&app] { app.library()->setSource(UnifiedLibrary::Source::calibre); } };
    // A pure wait with nothing to do: the steps below pick a book by title and need the rows to
    // have arrived.
    steps << Script::Step { [library] { return library->gridModel()->rowCount() >= 5; }, [] {} };
    if (state == QLatin1String("connected")) {
        // Covers arrive after the page.
        steps << Script::Step { always, [out] { QTimer::singleShot(2500, [out] { shoot(out); }); } };
        return steps;
    }
    steps << Script::Step { always,
        [library, prince] { library->select(library->gridModel()->book(rowOf(library, prince))); } };
    if (state == QLatin1String("sheet")) {
        steps << Script::Step { [library] { return library->bookSheet() != nullptr; },
            [out] { QTimer::singleShot(1500, [out] { shoot(out); }); } };
        return steps;
    }
    // Unlike the audiobook, this book's preparation is started explicitly; the next step then
    // polls for its end.
    steps << Script::Step { [library] { return library->bookSheet() != nullptr; },
        [library] { library->bookSheet()->preparation()->start(); } };
    steps << Script::Step { [library] {
                               return library->bookSheet()->preparation()->phase().kind
                                   == BookPreparation::Phase::Kind::ready;
                           },
        [library] {
            const auto phase = library->bookSheet()->preparation()->phase();
            library->bookSheet()->open(phase.url, phase.format);
        } };
    // The page count alone is not enough: the act below searches the page's text, so the text
    // source has to be there as well.
    steps << Script::Step { [] {
                               ReaderView *reader = visibleDialog<ReaderView>();
                               return reader && reader->hasTextSource()
                                   && reader->pdfReader()->controller()->pageCount() == 3;
                           },
        [] {
            ReaderView *reader = visibleDialog<ReaderView>();
            reader->pdfReader()->controller()->goTo(1);
            PdfView *view = reader->pdfReader()->pdfView();
            const PageText text = view->document()->pageText(1);
            const QString line = QStringLiteral("Une vieille femme lui ouvrit sans un mot.");
            const int at = int(text.text.indexOf(line));
            // The ends are character offsets in the page's text, the second one past the last
            // character: the line has 41 characters, so found at 100 it would give 100 to 141.
            view->setSelection(
                PdfSelection::between(*view->document(), { 1, at }, { 1, at + int(line.size()) }));
            // The order matters: the controller takes up the new selection, the highlight is made,
            // and only then does the selection move to the next line.
            reader->pdfReader()->controller()->updateSelection();
            reader->highlight(BookAnnotation::Tint::yellow);
            // The next line stays selected, so the bar shows its selection items.
            const QString next = QStringLiteral("Il faisait chaud pres du feu de la cuisine.");
            const int from = int(text.text.indexOf(next));
            view->setSelection(
                PdfSelection::between(*view->document(), { 1, from }, { 1, from + int(next.size()) }));
        } };
    steps << Script::Step { always, [out] { QTimer::singleShot(2000, [out] { shoot(out); }); } };
    return steps;
}

} // namespace

int main(int argc, char **argv)
{
    const QString state = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // A journey differs in three ways: it gets a throw-away home, it requires servers.json, and a
    // Script decides when to shoot instead of a fixed delay.
    const bool isJourney = QStringList { QStringLiteral("connected"), QStringLiteral("sheet"),
        QStringLiteral("reader"), QStringLiteral("audiobook") }
                               .contains(state);
    // The journey runs in a home of its own, so the user's files stay untouched.
    QTemporaryDir home;
    if (isJourney) {
        // Set before QApplication and the settings exist, so that no path is worked out from the
        // user's real folders. The directory is declared first in main and is therefore removed
        // last, after the window and the application are gone.
        for (const char *name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
            qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toUtf8());
        QDir().mkpath(QString::fromLocal8Bit(qgetenv("HOME")));
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationName(QStringLiteral("Lirabel"));
    // LIRABEL_SHOT_PALETTE=dark: the screens as a dark desktop theme shows them.
    if (qEnvironmentVariable("LIRABEL_SHOT_PALETTE") == QLatin1String("dark")) {
        // The palette is in place before the window is built, so widgets that derive colours while
        // being constructed see the dark ones.
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x22));
        dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x2a));
        dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x38));
        for (const QPalette::ColorRole ink : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
            dark.setColor(ink, QColor(0xee, 0xee, 0xee));
        // The same ink at an alpha of 110 out of 255, about 43 % opaque.
        dark.setColor(QPalette::PlaceholderText, QColor(0xee, 0xee, 0xee, 110));
        dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        QApplication::setPalette(dark);
    }
    // A journey needs servers.json as a third argument. Exit code 2 means bad arguments or an
    // unreadable fixture, 1 a failed shot or a timeout.
    if (argc < 3 || (isJourney && argc < 4))
        return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    LirabelApplication app(AppSettings::standardDefaults());
    app.settings()->setHasCompletedWelcome(state != QLatin1String("welcome"));
    if (isJourney) {
        const auto fixture = AppTestSupport::fixtureServers(QString::fromLocal8Bit(argv[3]));
        if (!fixture)
            return 2;
        const QJsonObject &servers = *fixture;
        // A key missing from the JSON gives an empty string here, not an error. The account is
        // filled in before the window is made, so its start-up finds it.
        app.settings()->setServerURLText(
            servers.value("servers").toObject().value("digest").toObject().value("url").toString());
        app.settings()->setUsername(servers.value("user").toString());
        app.settings()->setPassword(servers.value("password").toString());
    }
    MainWindow::Options options;
    options.checkForUpdates = false;
    MainWindow window(&app, options);
    // The icon is saved without showing the window or entering the event loop.
    if (state == QLatin1String("icon"))
        return window.windowIcon().pixmap(128, 128).save(out) ? 0 : 1;
    window.resize(1280, 800);
    // The shot takes the whole screen, so the window sits in its corner and fills a screen of
    // 1280×800 exactly.
    window.move(0, 0);
    window.show();
    // Declared after the window, so the script and its timer are destroyed before the objects its
    // steps refer to.
    std::unique_ptr<Script> script;
    if (isJourney) {
        QObject::connect(&window, &MainWindow::startupFinished, &window,
            [&] { script = std::make_unique<Script>(journey(state, out, window, app, home.path())); });
        return QApplication::exec();
    }
    // Opened at 500 ms, the settings have two seconds to settle before the shot at 2500 ms.
    if (state == QLatin1String("settings"))
        QTimer::singleShot(500, &window, &MainWindow::showSettings);
    // Library and welcome come straight here, and so does a state name that nothing above
    // recognises: it gives a plain shot of the main window.
    QTimer::singleShot(2500, &window, [&] { shoot(out); });
    return QApplication::exec();
}
