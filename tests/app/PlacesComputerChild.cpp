// Not a test: one computer of the random schedules of reading places
// (tst_JourneyPlacesUnderRandomSchedules), Lirabel as main.cpp starts it, in
// the home its parent gives it (HOME and the XDG folders), on clocks and a
// network the parent moves:
//   places_computer_child HOST_NAME SERVER LIBRARY CLOCK_FILE INDEX OFFLINE(0|1)
// It reads one command a line on its standard input and answers each with
// one line (PlacesComputerProtocol.h); once its window has started it says
// "ready POSITIONS_FOLDER DEVICE_NAME". The notices the window shows are said as they come
// ("notice <text>"). Its end comes from its parent: "quit" (the File menu's
// "Quitter"), or a signal.
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/ProcessEnd.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/LibrarySource.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFPageBar.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "CalibreKit/URLOrigin.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Computers.h"
#include "tests/app/PlacesComputerProtocol.h"
#include "tests/support/WorkerDrain.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

constexpr int serverWait = 60000;

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "places_computer_child: %s\n", why);
    std::fflush(stderr);
    std::_Exit(2);
}

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// This computer's clocks as the schedule sets them, read from the file its
// parent rewrites whole: the schedule's time (the first line, milliseconds
// past the real time), then a line per computer, its wall clock's error.
// The wall clock is the schedule's time moved by the error; the boot clock
// (the time line's, which goes on while the computer sleeps) moves with the
// schedule's time. Read at every call, from any thread: the servers read
// their time from a file moved in the same instant.
class ScheduleClocks
{
public:
    ScheduleClocks(QString file, int computer)
        : m_file(std::move(file))
        , m_computer(computer)
    {
        read();
    }
    QDateTime wall() const
    {
        const Setting setting = read();
        return QDateTime::currentDateTimeUtc().addMSecs(setting.simulated + setting.skew);
    }
    ServerTimeLine::SteadyTime boot() const
    {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(read().simulated);
    }

private:
    struct Setting {
        qint64 simulated = 0;
        qint64 skew = 0;
    };
    Setting read() const
    {
        const std::lock_guard lock(m_mutex);
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            if (lines.size() > m_computer + 1)
                m_last = { lines.first().toLongLong(), lines.at(m_computer + 1).toLongLong() };
        }
        return m_last;
    }

    const QString m_file;
    const int m_computer;
    mutable std::mutex m_mutex;
    mutable Setting m_last;
};

// The computer and what the parent asks of it.
class ScheduledLirabel : public QObject
{
public:
    ScheduledLirabel(LirabelApplication &app, MainWindow &window, std::shared_ptr<std::atomic<bool>> offline,
        const QString &server)
        : m_app(app)
        , m_window(window)
        , m_offline(std::move(offline))
        , m_server(originOf(server))
        , m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
    {
        connect(m_input, &QSocketNotifier::activated, this, &ScheduledLirabel::readInput);
        // What the window's alert says, as it comes.
        auto *notices = new QTimer(this);
        notices->setInterval(50);
        connect(notices, &QTimer::timeout, this, &ScheduledLirabel::tellNotices);
        notices->start();
        // A signal ends the process between two commands: what it said last is said too.
        connect(qApp, &QCoreApplication::aboutToQuit, this, &ScheduledLirabel::tellNotices);
    }

    void tellNotices()
    {
        QMessageBox *box = m_window.noticesBox();
        const QString text = box && box->isVisible() ? box->informativeText() : QString();
        if (text.isEmpty() || text == m_toldNotices)
            return;
        const QString fresh = text.startsWith(m_toldNotices) ? text.mid(m_toldNotices.size()) : text;
        m_toldNotices = text;
        say(QStringLiteral("notice ") + fresh.simplified());
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            // The parent is gone: end as a quit does.
            m_input->setEnabled(false);
            m_window.close();
            return;
        }
        m_pending.append(buffer, count);
        m_input->setEnabled(false);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            const QString answered = answer(line.split(QLatin1Char(' ')));
            // What the window said meanwhile comes before the answer.
            tellNotices();
            say(answered);
        }
        m_input->setEnabled(true);
    }

    QString answer(const QStringList &words)
    {
        namespace Protocol = PlacesComputerProtocol;
        const QString &command = words.first();
        if (command == Protocol::open && words.size() == 2)
            return openBook(words.at(1));
        if (command == Protocol::turn && words.size() == 2)
            return turnTo(words.at(1).toInt());
        if (command == Protocol::close)
            return closeBook() ? QStringLiteral("closed")
                               : failed(QStringLiteral("the reader did not close"));
        if (command == Protocol::network && words.size() == 2) {
            *m_offline = words.at(1) == QLatin1String("off");
            return QStringLiteral("ok");
        }
        if (command == Protocol::reconnect)
            return reconnectNow() ? QStringLiteral("ok") : failed(QStringLiteral("no connection"));
        if (command == Protocol::library && words.size() == 2)
            return selectLibrary(words.at(1));
        if (command == Protocol::sync)
            return syncNow();
        if (command == Protocol::quit) {
            QTimer::singleShot(0, &m_window, [this] { quitFromMenu(); });
            return QStringLiteral("quitting");
        }
        return failed(QStringLiteral("unknown command ") + words.join(QLatin1Char(' ')));
    }

    static QString failed(const QString &why) { return QStringLiteral("fail ") + why; }

    ReaderView *reader() const { return AppTestSupport::visibleDialog<ReaderView>(); }

    static QString originOf(const QString &server)
    {
        const auto address = AppSettings::normalizedServerURL(server);
        return address ? CalibreKit::originOf(*address) : QString();
    }

    // The source of the library's books on this server. Not the settings'
    // address: a failed attempt tries the https form of it for a moment.
    LibrarySource sourceOf(const QString &library) const { return LibrarySource { m_server, library }; }

    // The place file of book 1 of library, as another program reads it.
    QString placeFile(const QString &library) const
    {
        return QDir(QDir(StoragePaths::applicationSupportFolder(QStringLiteral("Positions")))
                        .filePath(sourceOf(library).folderName()))
            .filePath(ReadingLocationStore::fileName(1, QStringLiteral("PDF")));
    }

    bool connectedTo(const QString &library) const
    {
        const ReadingLocationStore *positions = m_app.services().locations;
        return m_app.connection()->status().kind == ConnectionStore::Status::Kind::connected
            && positions->canSync() && positions->source() && positions->source()->library == library;
    }

    // Opens book 1 of library from its card, as the user does: the
    // library's catalogue while connected to it, this computer's copy
    // otherwise. Answers the page it shows once the server's place, asked
    // for on opening, has been settled.
    QString openBook(const QString &library)
    {
        if (!closeBook())
            return failed(QStringLiteral("the reader open did not close"));
        const QString title = PlacesComputerProtocol::titleOf(library);
        LibraryView *view = m_window.libraryView();
        const auto card = [&]() -> std::optional<LibraryBook> {
            for (int row = 0; row < view->gridModel()->rowCount(); ++row) {
                const LibraryBook candidate = view->gridModel()->book(row);
                if (candidate.title == title && (!candidate.source || candidate.source->library == library))
                    return candidate;
            }
            return std::nullopt;
        };
        // This computer's copy when it has one, else the library's catalogue.
        m_app.library()->setSource(UnifiedLibrary::Source::onDevice);
        std::optional<LibraryBook> book = card();
        if (!book && connectedTo(library)) {
            m_app.library()->setSource(UnifiedLibrary::Source::calibre);
            (void)QTest::qWaitFor([&] { return (book = card()).has_value(); }, serverWait);
        }
        if (!book)
            return failed(QStringLiteral("no card of ") + title);
        view->select(*book);
        BookDetailView *sheet = view->bookSheet();
        QAbstractButton *read = nullptr;
        if (!sheet
            || !QTest::qWaitFor(
                [&] {
                    return (read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)")))
                        || (read = AppTestSupport::control(sheet, QStringLiteral("Télécharger et lire")));
                },
                serverWait))
            return failed(QStringLiteral("no way to read ") + title);
        read->click();
        ReaderView *screen = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    screen = reader();
                    return screen && screen->pdfReader()
                        && screen->pdfReader()->controller()->pageCount() > 0;
                },
                serverWait))
            return failed(QStringLiteral("the reader did not open"));
        m_openLibrary = library;
        // The server's place, asked for as the book opened, has come back.
        if (!drainWorkers())
            return failed(QStringLiteral("the server's place did not come"));
        return QStringLiteral("opened %1").arg(screen->pdfReader()->controller()->currentPage());
    }

    // Goes to page (from 0) with the page bar's number, as typed; answers
    // the page and the place the turn saved: its reading time and file.
    QString turnTo(int page)
    {
        ReaderView *screen = reader();
        if (!screen || !screen->pdfReader())
            return failed(QStringLiteral("no book open"));
        PDFReaderView *pdf = screen->pdfReader();
        PDFController *controller = pdf->controller();
        if (page < 0 || page >= controller->pageCount() || page == controller->currentPage())
            return failed(QStringLiteral("no such turn"));
        pdf->pageBar()->focusPageField();
        QSpinBox *field = pdf->pageBar()->pageField();
        field->selectAll();
        QTest::keyClicks(field, QString::number(page + 1));
        QTest::keyClick(field, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return controller->currentPage() == page; }))
            return failed(QStringLiteral("the page did not turn"));
        const QString file = placeFile(m_openLibrary);
        const auto saved = FileWriteQueue::shared().waiting(file);
        QFile onDisk(file);
        const QByteArray bytes
            = saved ? *saved : (onDisk.open(QIODevice::ReadOnly) ? onDisk.readAll() : QByteArray());
        const auto place = ReadingLocation::fromJsonBytes(bytes);
        if (!place || place->locator != QString::number(page))
            return failed(QStringLiteral("the turn was not saved: %1").arg(placesNow(file, bytes)));
        return QStringLiteral("turned %1 %2 %3")
            .arg(page)
            .arg(place->updatedAt.toMSecsSinceEpoch())
            .arg(file);
    }

    // What a place that did not show as saved left to see: the bytes read,
    // the writes waiting, the place files and the store's library.
    QString placesNow(const QString &file, const QByteArray &bytes) const
    {
        QStringList files;
        QDirIterator found(StoragePaths::applicationSupportFolder(QStringLiteral("Positions")),
            QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            found.next();
            files << QStringLiteral("%1 (%2)").arg(found.filePath()).arg(found.fileInfo().size());
        }
        const auto &source = m_app.services().locations->source();
        return QStringLiteral("%1 holds \"%2\"; waiting: %3; files: %4; the store keeps %5")
            .arg(file, QString::fromUtf8(bytes).simplified(),
                FileWriteQueue::shared().waitingFiles().join(QStringLiteral(", ")),
                files.join(QStringLiteral(", ")),
                source ? source->folderName() : QStringLiteral("no library"));
    }

    // Closes the reader with its toolbar's "Fermer", and the book's sheet.
    bool closeBook()
    {
        QPointer<ReaderView> screen = reader();
        if (!screen)
            return true;
        auto *button = qobject_cast<QToolButton *>(
            screen->toolbar()->widgetForAction(screen->toolbar()->action(ReaderToolbar::Item::close)));
        if (!button)
            return false;
        button->click();
        if (!QTest::qWaitFor([&] { return !screen || !screen->isVisible(); }))
            return false;
        if (BookDetailView *sheet = m_window.libraryView()->bookSheet())
            sheet->reject();
        return true;
    }

    // Asks the server again with the library's "Réessayer" when it told the
    // server out of reach, as the user does, and lets the answer come: the
    // line gone, connected.
    bool reconnectNow()
    {
        ServerUnreachableLine *line = m_window.libraryView()->serverUnreachableLine();
        ConnectionStore *connection = m_app.connection();
        const auto connected = [&] {
            return !line->isVisible()
                && connection->status().kind == ConnectionStore::Status::Kind::connected;
        };
        if (line->isVisible())
            line->retryButton()->click();
        else if (connection->status().kind != ConnectionStore::Status::Kind::connected)
            connection->connect();
        return QTest::qWaitFor(connected, serverWait) && drainWorkers();
    }

    // Makes library the one in use, as the settings' picker does (a book open is closed first).
    QString selectLibrary(const QString &library)
    {
        if (!closeBook() || !reconnectNow())
            return failed(QStringLiteral("no connection"));
        m_app.connection()->selectLibrary(library);
        if (!QTest::qWaitFor([&] { return connectedTo(library); }, serverWait) || !drainWorkers())
            return failed(QStringLiteral("not connected to ") + library);
        return QStringLiteral("ok");
    }

    // Everything back online: the book closed (which sends its place), the
    // server asked again, and nothing owed to the library in use any more.
    QString syncNow()
    {
        if (!closeBook() || !reconnectNow())
            return failed(QStringLiteral("no connection"));
        ReadingLocationStore *positions = m_app.services().locations;
        if (!positions->canSync() || !positions->source()) {
            const auto &client = m_app.connection()->client();
            return failed(
                QStringLiteral("not connected: the store keeps %1 and %2; the connection's client %3")
                    .arg(positions->source() ? positions->source()->folderName()
                                             : QStringLiteral("no library"),
                        positions->canSync() ? QStringLiteral("syncs") : QStringLiteral("does not sync"),
                        !client                            ? QStringLiteral("is none")
                            : client->server().credentials ? QStringLiteral("has the account")
                                                           : QStringLiteral("has no account")));
        }
        const LibrarySource source = *positions->source();
        const bool settled = QTest::qWaitFor(
            [&] {
                return positions == m_app.services().locations && positions->pendingCount() == 0
                    && !positions->isPushScheduled() && m_app.unsentPositions()->keys(source).isEmpty();
            },
            serverWait);
        if (!settled || !drainWorkers())
            return failed(QStringLiteral("places still owed to ") + source.library);
        return QStringLiteral("synced");
    }

    void quitFromMenu()
    {
        for (QAction *action : m_window.findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Quitter")) {
                action->trigger();
                return;
            }
        }
        m_window.close();
    }

    LirabelApplication &m_app;
    MainWindow &m_window;
    std::shared_ptr<std::atomic<bool>> m_offline;
    // The origin of the server the parent gave.
    const QString m_server;
    QSocketNotifier *m_input;
    QByteArray m_pending;
    QString m_toldNotices;
    // The library of the book open.
    QString m_openLibrary;
};

} // namespace

int main(int argc, char **argv)
{
    ProcessEnd::catchSignalsFromNow();
    QApplication app(argc, argv);
    if (argc != 7)
        fail("usage: places_computer_child HOST_NAME SERVER LIBRARY CLOCK_FILE INDEX OFFLINE");
    QApplication::setOrganizationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationName(QStringLiteral("Lirabel"));
    // The home the parent made for this computer.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = QApplication::arguments();

    // Shared with the clocks it gives: work left on a pool may read them
    // after main has returned.
    const auto clocks = std::make_shared<ScheduleClocks>(arguments.at(4), arguments.at(5).toInt());
    auto offline = std::make_shared<std::atomic<bool>>(arguments.at(6) == QLatin1String("1"));
    auto defaults
        = std::make_unique<QSettings>(QDir::home().filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    // Named as Lirabel names the computer it runs on, from the host name it
    // is given (a new computer: no record carries its bare host name).
    ThisComputer computer = ThisComputer::keptIn(*defaults, arguments.at(1));
    computer.clocks.wall = [clocks] { return clocks->wall(); };
    computer.clocks.steady = [clocks] { return clocks->boot(); };

    ProcessEnd end;
    LirabelApplication lirabel(std::move(defaults),
        [offline] { return std::make_shared<CuttableTransport>(offline); }, ReadingCalendar::systemClock(),
        computer);
    AppSettings *settings = lirabel.settings();
    settings->setHasCompletedWelcome(true);
    settings->setServerURLText(arguments.at(2));
    settings->setUsername(qEnvironmentVariable("LIRABEL_SCHEDULE_USER"));
    // The computers of a schedule share one keyring (one session), where a
    // password stored again is taken out and put back: stored once, it is
    // never missing while another computer connects.
    const QString password = qEnvironmentVariable("LIRABEL_SCHEDULE_PASSWORD");
    if (settings->password() != password)
        settings->setPassword(password);
    settings->setLibraryID(arguments.at(3));
    MainWindow::Options options = AppTestSupport::quietWindow();
    options.firstRetryWait = std::chrono::milliseconds(200);
    MainWindow window(&lirabel, options);
    window.resize(1280, 800);
    end.follow(&window);
    ScheduledLirabel scheduled(lirabel, window, offline, arguments.at(2));
    QTimer::singleShot(0, &window, [&window, &lirabel, &scheduled] {
        if (!AppTestSupport::showStarted(window))
            fail("the window did not start");
        scheduled.tellNotices();
        say(QStringLiteral("ready %1 %2")
                .arg(StoragePaths::applicationSupportFolder(QStringLiteral("Positions")),
                    lirabel.computer().deviceName));
    });
    return app.exec();
}
