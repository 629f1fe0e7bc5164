/*
 * Builds the main window around the library view and opens the settings, welcome, statistics,
 * vocabulary and message boxes as window-modal sheets over it. The first showEvent() queues
 * runStartupTasks(), which reaches finishStartup() either directly or once a connection attempt
 * has ended. From then on followConnection() watches for a change of server and calls the
 * application's applyConnection(), whose connectionApplied signal comes back to
 * installConnection() with the replaced stores. Store notices posted before m_startupFinished is
 * set wait until finishStartup() shows them.
 */
#include "Lirabel/MainWindow.h"
#include "Lirabel/ServerReachability.h"

#include "CalibreKit/URLSessionTransport.h"
#include "Lirabel/BlockedWindowClose.h"
#include "Lirabel/BookPresenter.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/WindowSheets.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/widgets/PaletteIcon.h"
#include "LirabelUI/core/widgets/PlainMessageBox.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/core/widgets/ShortcutKeys.h"
#include "LirabelUI/core/widgets/TopWindow.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/settings/Feedback.h"
#include "LirabelUI/settings/FeedbackCenter.h"
#include "LirabelUI/settings/ReviewPrompter.h"
#include "LirabelUI/settings/UpdateChecker.h"
#include "LirabelUI/settings/widgets/AppPrompts.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/LirabelHelpCommands.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

namespace {

// The French text itself is the key. It is decoded as UTF-8 so that accented keys such as
// "Réglages" reach the lookup intact.
QString t(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

// A sheet over the window that goes away when closed.
template <typename Sheet> void openSheet(Sheet *sheet)
{
    // The sheet deletes itself on closing, so a member that points to one must become null by
    // then: the show methods test that member to tell whether the sheet is still open. open() does
    // not wait for the user, so nothing after it may count on an answer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace

MainWindow::MainWindow(LirabelApplication *app, Options options, QWidget *parent)
    : QMainWindow(parent)
    , m_app(app)
    , m_options(std::move(options))
    , m_presenter(std::make_unique<BookPresenter>(app))
{
    // Registers the compiled-in resources by name, as Qt requires when they are linked from a
    // static library. It comes before the ":/" icons are read.
    Q_INIT_RESOURCE(lirabelapp);
    // Filled in before anything below is given the opener: the prompts and, later, the settings
    // sheet both receive it.
    if (!m_options.opener)
        m_options.opener = UrlOpener::desktop();
    setWindowTitle(QStringLiteral("Lirabel"));
    ScreenFit::resize(this, QSize(1100, 760));

    // This is a copy, so its locations pointer is only right until a connection is applied.
    // installConnection() then gives the view the new store, and the other methods ask
    // m_app->services() afresh.
    const ReadingServices services = app->services();
    // Read at each sheet's opening, not when the window was built: the
    // client, library and capabilities follow the connection.
    auto makePreparation = [app](const LibraryBook &book) {
        ConnectionStore *connection = app->connection();
        // A local book is prepared without a client even while a server is connected.
        const auto client = book.isLocal() ? std::nullopt : connection->client();
        return new BookPreparation(book, client, app->settings()->libraryID(), app->files(),
            connection->capabilities(), app->library()->fileURL(book), app->downloads());
    };
    m_library = new LibraryView(app->library(), services.locations, services.stats, makePreparation, this);
    m_library->setCovers(app->covers());
    m_library->setReaderPresenter([this](const ReadableFile &file, const LibraryBook &book, QWidget *parent) {
        return m_presenter->present(file, book, parent);
    });
    setCentralWidget(m_library);

    // The bundled gear is a dark symbol: drawn in the palette's colour, it
    // stays visible on a dark palette.
    m_settingsAction
        = new QAction(QIcon::fromTheme(QStringLiteral("preferences-system"),
                          PaletteIcon::following(QIcon(QStringLiteral(":/lirabel/icons/settings.svg")))),
            t("Réglages"), this);
    // Ctrl+, as GNOME and KDE applications do: Qt names no key for it on Linux.
    ShortcutKeys::assign(m_settingsAction,
        ShortcutKeys::standardOr(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::showSettings);
    m_library->addToolbarAction(m_settingsAction);
    connect(m_library, &LibraryView::statsRequested, this, &MainWindow::showStats);
    connect(m_library, &LibraryView::vocabularyRequested, this, &MainWindow::showVocabulary);

    // The update check has a transport of its own, apart from the one the library connection uses.
    m_updates = new UpdateChecker(std::make_shared<CalibreKit::URLSessionTransport>(30.0),
        &app->settings()->defaults(), std::nullopt, UpdateChecker::feedURL(), this);
    m_review = new ReviewPrompter(&app->settings()->defaults(), this);
    m_prompts = new AppPrompts(
        this, app->settings(), &FeedbackCenter::shared(), m_updates, m_review, m_options.opener, this);
    // The reading days are counted when a book closes, not when the window is built, so the
    // prompter judges the current total.
    m_library->setOnBookClosed([this] {
        m_review->evaluate(m_app->services().stats->readingDayCount(), QDateTime::currentDateTime());
    });

    m_reachability
        = new ServerReachability(app, m_library->serverUnreachableLine(), m_options.firstRetryWait, this);
    // The signal is emitted at the end of applyConnection() and handled directly, so the view
    // already has the new stores when that call returns.
    connect(app, &LirabelApplication::connectionApplied, this, &MainWindow::installConnection);
    // Those of the start wait for the window's start-up; later ones show at once.
    connect(app->notices(), &StoreNotices::posted, this, [this] {
        if (m_startupFinished)
            showStoreNotices();
    });
    buildMenus();
    // Last: the image plugins it needs are loading on a worker meanwhile.
    setWindowIcon(QIcon(QStringLiteral(":/lirabel/icons/lirabel.svg")));
}

// Defined where BookPresenter is a complete type, which destroying m_presenter needs.
MainWindow::~MainWindow() = default;

SettingsSheet *MainWindow::settingsSheet() const
{
    return m_settingsSheet;
}
WelcomeView *MainWindow::welcomeSheet() const
{
    return m_welcome;
}
ReadingStatsView *MainWindow::statsSheet() const
{
    return m_stats;
}
VocabularyView *MainWindow::vocabularySheet() const
{
    return m_vocabulary;
}
QMessageBox *MainWindow::aboutBox() const
{
    return m_about;
}
QMessageBox *MainWindow::noticesBox() const
{
    return m_notices;
}

// Needs the library view and m_settingsAction to exist already. It also creates m_sheets, which
// closeEvent() uses without a check, so it must run before the window can be closed.
void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(t("&Fichier"));
    ShortcutKeys::assign(m_library->addImportEntries(file), { QKeySequence(QKeySequence::Open) });
    file->addSeparator();
    // The toolbar's own action, not a second one: two actions with the same keys would be
    // ambiguous to Qt, and neither would trigger.
    file->addAction(m_settingsAction);
    file->addSeparator();
    // Quitting closes the window instead of ending the event loop outright, so closeEvent() gets
    // to close the sheets first. The quit keys and the window manager's close below take the same
    // path.
    QAction *quit = file->addAction(t("Quitter"), this, &QWidget::close);
    // Ctrl+Q where the platform names no quit keys (the offscreen one).
    const QList<QKeySequence> quitKeys
        = ShortcutKeys::standardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    ShortcutKeys::assign(quit, quitKeys);
    // Quitting works from any screen, a reader's or a player's too.
    m_sheets = new WindowSheets(this, quitKeys);
    connect(m_sheets, &WindowSheets::quitRequested, this, &QWidget::close);
    // And so does the window manager's close.
    connect(new BlockedWindowClose(this), &BlockedWindowClose::closeRequested, this, &QWidget::close);

    QMenu *view = menuBar()->addMenu(t("&Affichage"));
    view->addAction(t("Lecture"), this, &MainWindow::showStats);
    view->addAction(t("Vocabulaire"), this, &MainWindow::showVocabulary);

    // The desktop's standard Help entry first, then the application's own.
    QMenu *help = menuBar()->addMenu(t("Ai&de"));
    help->addAction(t("À propos de Lirabel"), this, &MainWindow::showAbout);
    LirabelHelpCommands::addTo(help);
}

void MainWindow::showAbout()
{
    if (m_about) {
        m_about->raise();
        return;
    }
    // The same two values as the settings' "À propos" section, under the name.
    m_about = FormParts::alert(QStringLiteral("Lirabel"),
        L10n::string(QStringLiteral("%1$@ : %2$@"), t("Version"), Feedback::appVersion()) + QLatin1Char('\n')
            + L10n::string(QStringLiteral("%1$@ : %2$@"), t("Commit"), Feedback::commit()),
        this);
    m_about->setWindowTitle(t("À propos de Lirabel"));
    m_about->setObjectName(QStringLiteral("about"));
    m_about->setIconPixmap(windowIcon().pixmap(64, 64));
    m_about->addButton(t("OK"), QMessageBox::AcceptRole);
    openSheet(m_about.data());
}

void MainWindow::showSettings()
{
    if (m_settingsSheet) {
        m_settingsSheet->raise();
        return;
    }
    m_settingsSheet = new SettingsSheet(
        m_app->settings(), m_app->connection(), m_app->services().usage, m_options.opener, this);
    // The welcome is made a child of this window, not of the settings sheet, so closing the
    // settings does not destroy it.
    connect(m_settingsSheet, &SettingsSheet::tutorialRequested, this, &MainWindow::showWelcome);
    openSheet(m_settingsSheet.data());
}

void MainWindow::showWelcome()
{
    if (m_welcome)
        return;
    // The callback only queues applyConnection() for the next turn of the event loop, so the
    // stores are not swapped under the welcome code that is still running. With m_app as context,
    // the call is dropped if the application object goes first.
    m_welcome = new WelcomeView(
        m_app->settings(), m_app->connection(), m_app->library(),
        [this] { QTimer::singleShot(0, m_app, &LirabelApplication::applyConnection); }, this);
    openSheet(m_welcome.data());
}

void MainWindow::showStats()
{
    if (m_stats)
        return;
    m_stats = new ReadingStatsView(m_app->services().stats, m_app->goalReminder(), this);
    openSheet(m_stats.data());
}

void MainWindow::showVocabulary()
{
    if (m_vocabulary)
        return;
    m_vocabulary = new VocabularyView(m_app->services().vocabulary, this);
    openSheet(m_vocabulary.data());
}

// Each path is imported by a call of its own: three paths make three requests, not one batch, and
// an empty list makes none.
void MainWindow::openFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        m_library->importPaths({ path });
}

// An empty list imports nothing but still brings the window to the front.
void MainWindow::openFromDesktop(const QStringList &paths)
{
    openFiles(paths);
    TopWindow::bringForward(this);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event again when a hidden window comes back; the start-up tasks must run for
    // the first one only.
    if (m_started)
        return;
    m_started = true;
    // After the window is on screen, so the welcome opens over it.
    QTimer::singleShot(0, this, &MainWindow::runStartupTasks);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The sheets are closed while the window is still open, before the base class handles the
    // event.
    m_sheets->closeAll();
    QMainWindow::closeEvent(event);
}

void MainWindow::runStartupTasks()
{
    m_review->recordFirstLaunch(QDateTime::currentDateTime());
    if (m_options.checkForUpdates)
        m_updates->check();
    m_app->goalReminder()->rearm(*m_app->services().stats);

    ConnectionStore *connection = m_app->connection();
    // Without a server address, or when no connection is needed, the start-up ends at once.
    // Otherwise finishStartup() waits for the attempt to end.
    if (!m_app->settings()->serverURLText().isEmpty() && connection->needsConnection()) {
        // Connected before connect() is called, so that even an immediate end is caught. It fires
        // once: a later reconnection that ran finishStartup() again would add a second
        // clientChanged handler.
        connect(
            connection, &ConnectionStore::connectFinished, this,
            [this] {
                // Runs whether or not the attempt succeeded: without a client, applyConnection()
                // falls back to the books and positions of this device.
                m_app->applyConnection();
                finishStartup();
            },
            Qt::SingleShotConnection);
        connection->connect();
        return;
    }
    finishStartup();
}

void MainWindow::finishStartup()
{
    // Comes after the first applyConnection(), so m_server starts from the server already in use
    // and the start-up connection is not applied twice.
    followConnection();
    if (!m_app->settings()->hasCompletedWelcome())
        showWelcome();
    // Last, so the alert stands over the welcome rather than hidden behind it.
    m_startupFinished = true;
    // Collects what was posted during the start. The flag is set just before, so a notice posted
    // from here on shows at once.
    showStoreNotices();
    emit startupFinished();
}

void MainWindow::followConnection()
{
    // A connection made later (settings, welcome, another library) is applied
    // when the connected server changes.
    const auto &client = m_app->connection()->client();
    if (client)
        m_server = client->server();
    connect(m_app->connection(), &ConnectionStore::clientChanged, this, [this] {
        const auto &client = m_app->connection()->client();
        std::optional<CalibreKit::CalibreServer> server;
        if (client)
            server = client->server();
        // Two empty values are equal as well, so a signal with no client before or after changes
        // nothing. Going from a server to none does differ, and applyConnection() then drops the
        // server's catalogue.
        if (server == m_server)
            return;
        // Recorded before the call, so a clientChanged raised while the connection is being
        // applied would compare equal and not start it again.
        m_server = server;
        m_app->applyConnection();
    });
}

void MainWindow::showStoreNotices()
{
    const QStringList fresh = m_app->notices()->take();
    // finishStartup() calls this whether or not anything was posted, so an empty list must open no
    // box.
    if (fresh.isEmpty())
        return;
    // One box gathers them all: a damaged start may have several to say.
    if (!m_notices)
        m_shownNotices.clear();
    // With a box still showing A, new notices B and C make it read A, B, C, separated by blank
    // lines. Had the box been closed, the list was cleared above and the new box shows only B and
    // C.
    m_shownNotices += fresh;
    const QString text = m_shownNotices.join(QStringLiteral("\n\n"));
    if (m_notices) {
        // The open box is updated in place, so notices never pile up as several boxes.
        CoreWidgets::setPlainInformativeText(m_notices.data(), text);
        m_notices->raise();
        return;
    }
    m_notices = FormParts::alert(t("Des fichiers de Lirabel posent problème"), text, this);
    m_notices->setIcon(QMessageBox::Warning);
    m_notices->setObjectName(QStringLiteral("storeNotices"));
    m_notices->addButton(t("OK"), QMessageBox::AcceptRole);
    openSheet(m_notices.data());
}

void MainWindow::installConnection()
{
    // Both are handed over each time, though not both need have changed: when a start without a
    // server stays without one, the cover provider is new while the position store is the same.
    m_library->setCovers(m_app->covers());
    m_library->setLocations(m_app->services().locations);
    m_reachability->followPositions();
}
