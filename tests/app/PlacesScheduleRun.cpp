/*
 * Plays a plan against a real server and one child program per computer, then checks that each
 * book opens where the oracle says. For each step the clocks move first, then the step is taken,
 * and the page turns, kills and damages go to the oracle as they happen. At the end everything is
 * brought online, each computer hands over what it owes, and only then are the books opened. A
 * step that cannot be carried out ends the run as broken; a wrong page, an unclean end or a
 * missing notice is reported as lost. Whether the server runs is remembered from one plan to the
 * next.
 */
#include "tests/app/PlacesScheduleRun.h"

#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/ServerPlace.h"

#include "tests/app/Computers.h"
#include "tests/app/PlacesComputerProtocol.h"
#include "tests/app/PlacesOracle.h"
#include "tests/app/ScheduledComputer.h"
#include "tests/app/ServerThatGoesAway.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using PlacesSchedule::Step;
namespace Protocol = PlacesComputerProtocol;

const QString pdf = QStringLiteral("PDF");

// In UTC with milliseconds, so that log lines compare whatever the machine's time zone.
QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// What a place file holds, as another program reads it.
std::optional<PlacesOracle::Held> heldIn(const QString &path)
{
    // Gives nothing for a file that is absent, does not parse, or whose locator is not a whole
    // number; the oracle takes each of these as a place that did not survive.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto place = ReadingLocation::fromJsonBytes(file.readAll());
    // toInt also returns 0 on failure, and 0 is the first page, so only this flag tells them
    // apart.
    bool isPage = false;
    const int page = place ? place->locator.toInt(&isPage) : 0;
    if (!place || !isPage)
        return std::nullopt;
    return PlacesOracle::Held { page, place->updatedAt.toMSecsSinceEpoch() };
}

// One run of a plan: the computers, the oracle and what happened.
class Execution
{
public:
    // Keeps references to its arguments, so they must outlive it; one Execution serves one plan.
    Execution(ServerThatGoesAway &server, bool &serverUp, ScheduleClock &clock, const QJsonObject &account,
        const QString &program, const PlacesSchedule::Plan &plan)
        : m_server(server)
        , m_serverUp(serverUp)
        , m_clock(clock)
        , m_account(account)
        , m_program(program)
        , m_plan(plan)
    {
        // A computer's position here is its number in the plan's steps and in the oracle's
        // readings.
        for (int c = 0; c < plan.hostNames.size(); ++c)
            m_computers.push_back(
                std::make_unique<ScheduledComputer>(c, plan.hostNames.at(c), plan.libraries.at(c)));
    }

    PlacesScheduleRun::Outcome run()
    {
        // Real time, unlike the schedule's clock, and used only in the log.
        m_started.start();
        QStringList computers;
        for (int c = 0; c < m_plan.hostNames.size(); ++c)
            computers << QStringLiteral("%1 (clock %2 s off, library %3)")
                             .arg(m_plan.hostNames.at(c))
                             .arg(m_plan.skewsMs.at(c) / 1000)
                             .arg(m_plan.libraries.at(c));
        log(QStringLiteral("from %1, reading %2: %3")
                .arg(timeText(m_plan.startsAtMs), m_plan.read.join(QStringLiteral(" and ")),
                    computers.join(QStringLiteral(", "))));
        // Whatever returned false has already noted why in the outcome.
        if (!prepare())
            return m_outcome;
        for (qsizetype n = 0; n < m_plan.steps.size(); ++n) {
            m_step = int(n);
            const Step &step = m_plan.steps.at(n);
            log(QStringLiteral("%1. %2").arg(n).arg(step.describe(m_plan.hostNames)));
            // The time before a step passes first, so the step happens at its own moment on the
            // schedule's clock.
            if (!m_clock.advance(step.advanceMs))
                return broken(QStringLiteral("the clocks could not be moved"));
            if (!take(step))
                return m_outcome;
        }
        // One past the last step, so a failure of the final check is not put down to a step of the
        // plan.
        m_step = int(m_plan.steps.size());
        log(QStringLiteral("everything back online"));
        (void)check();
        // The final check's findings are in the outcome already, so its result is not needed.
        return m_outcome;
    }

private:
    ScheduledComputer &computer(int index) { return *m_computers.at(index); }

    // Each line with the real time the schedule has taken so far.
    void log(const QString &line)
    {
        m_outcome.log << QStringLiteral("[%1 s] ").arg(double(m_started.elapsed()) / 1000.0, 0, 'f', 2)
                + line;
    }

    PlacesScheduleRun::Outcome broken(const QString &why)
    {
        // The first reason is kept: what fails after it may only be its consequence.
        if (m_outcome.broken.isEmpty())
            m_outcome.broken = QStringLiteral("step %1: %2").arg(m_step).arg(why);
        return m_outcome;
    }
    // Always false, so a caller can write "done || fails(why)" and return the result.
    bool fails(const QString &why)
    {
        (void)broken(why);
        return false;
    }

    CalibreKit::CalibreClient account() const
    {
        // Built at each call from the server's present address and the account of the schedules.
        const CalibreKit::CalibreServer server { QUrl(m_server.url()),
            CalibreKit::CalibreServer::Credentials {
                m_account.value("user").toString(), m_account.value("password").toString() },
            std::nullopt };
        return CalibreKit::CalibreClient(server, std::make_shared<CalibreKit::URLSessionTransport>(30.0));
    }

    // The server back. calibre-server opens a library at its first request,
    // which takes seconds on a busy machine: asked here, not first by a
    // Lirabel opening a book, whose wait for the server's place is short.
    bool startServer()
    {
        // Does not touch m_serverUp: each caller sets it once this has returned true.
        if (!m_server.start())
            return fails(QStringLiteral("the server did not start"));
        // Both libraries, even when the plan reads only one.
        for (const QString &library : { Protocol::firstLibrary, Protocol::secondLibrary }) {
            try {
                (void)account().readingPositions(1, pdf, library);
            } catch (...) {
                return fails(QStringLiteral("the server does not answer"));
            }
        }
        return true;
    }

    // The server up and holding no place of either book; the clocks at the schedule's start.
    bool prepare()
    {
        // The clocks come first, so that a server started here and the emptying of its places
        // already fall in the schedule's time.
        if (!m_clock.startAt(m_plan.startsAtMs, m_plan.skewsMs))
            return fails(QStringLiteral("the clocks could not be set"));
        // An earlier plan may have ended with the server stopped.
        if (!m_serverUp && !startServer())
            return false;
        m_serverUp = true;
        // Places left by an earlier plan would open the books at pages this oracle knows nothing
        // of.
        for (const QString &library : { Protocol::firstLibrary, Protocol::secondLibrary }) {
            if (!forgetServerPlaces(account(), 1, pdf, library))
                return fails(QStringLiteral("the server's places could not be emptied"));
        }
        return true;
    }

    // Asks computer c; false (the schedule broken) when the answer does not start with expected.
    bool ask(ScheduledComputer &c, const QString &command, const QString &expected, QString *answer = nullptr)
    {
        QElapsedTimer asked;
        asked.start();
        const QString said = c.ask(command);
        // What takes long shows where a slow run spends its time.
        if (asked.elapsed() > 1000)
            log(QStringLiteral("   (%1 took %2 s to answer \"%3\")")
                    .arg(c.hostName)
                    .arg(double(asked.elapsed()) / 1000.0, 0, 'f', 1)
                    .arg(command));
        // Filled in even when the answer is not the expected one.
        if (answer)
            *answer = said;
        // Only the start is compared, since "opened " and "turned " are followed by values the
        // caller reads.
        if (said.startsWith(expected))
            return true;
        return fails(
            QStringLiteral("%1 answered \"%2\" to \"%3\"\n%4").arg(c.hostName, said, command, c.errors()));
    }

    bool online(const ScheduledComputer &c) const { return m_serverUp && !c.offline; }

    // False ends the run, with the reason already in the outcome.
    bool take(const Step &step)
    {
        // Null for the steps of the server and for timePasses; the cases that use it are those the
        // plan gives a computer.
        ScheduledComputer *c = step.computer >= 0 ? &computer(step.computer) : nullptr;
        switch (step.kind) {
        case Step::Kind::start:
            return start(*c);
        case Step::Kind::read:
            return read(*c, step.library, step.pick);
        case Step::Kind::closeBook:
            // The comma makes the whole true once the open library has been cleared, which happens
            // only after the right answer.
            return ask(*c, Protocol::close, QStringLiteral("closed")) && (c->openLibrary.clear(), true);
        case Step::Kind::quit:
            // The answer comes before the process ends, so its end is then waited for without a
            // signal.
            if (!ask(*c, Protocol::quit, QStringLiteral("quitting")))
                return false;
            return ended(*c, std::nullopt);
        case Step::Kind::terminate:
            return ended(*c, SIGTERM);
        case Step::Kind::kill:
            return kill(*c, step.pick == 1);
        case Step::Kind::serverStop:
            // Marked as down before the stop is tried, so no computer counts as online from here,
            // whatever stop returns.
            m_serverUp = false;
            return m_server.stop(step.pick == 1) || fails(QStringLiteral("the server did not stop"));
        case Step::Kind::serverStart:
            if (!startServer())
                return false;
            // Must be set before the damages are weighed, which is put off while the server is
            // marked down. They are weighed before the computers reconnect, since a place sent
            // then could replace the record that tells what the server had.
            m_serverUp = true;
            return weighDamages() && reconnectAll();
        case Step::Kind::networkOff:
        case Step::Kind::networkOn:
            // Noted even when Lirabel is not running; only a running one is asked to follow.
            c->offline = step.kind == Step::Kind::networkOff;
            if (c->isRunning()
                && !ask(*c, Protocol::network + (c->offline ? QStringLiteral(" off") : QStringLiteral(" on")),
                    QStringLiteral("ok")))
                return false;
            return c->offline || reconnectAll();
        case Step::Kind::setClock:
            return m_clock.setSkew(c->index, step.millis) || fails(QStringLiteral("the clock was not set"));
        case Step::Kind::suspend:
            return m_clock.advance(step.millis) || fails(QStringLiteral("the clocks could not be moved"));
        case Step::Kind::damagePlace:
            return damagePlace(*c, step.library, step.pick);
        case Step::Kind::damageUnsent:
            // The oracle is not told: a damaged list of places owed excuses no lost reading, yet
            // the user must still hear of it.
            return damage(*c, QDir(c->positionsFolder).filePath(QStringLiteral("unsent.json")), step.pick);
        case Step::Kind::switchLibrary:
            if (!ask(*c, Protocol::library + QLatin1Char(' ') + step.library, QStringLiteral("ok")))
                return false;
            // Kept in step with the child, as read compares openLibrary to know whether the book
            // must be opened first.
            c->library = step.library;
            c->openLibrary.clear();
            return true;
        case Step::Kind::timePasses:
            return m_clock.advance(step.millis) || fails(QStringLiteral("the clocks could not be moved"));
        }
        return fails(QStringLiteral("unknown step"));
    }

    bool start(ScheduledComputer &c)
    {
        const QString why = c.start(m_program, m_server.url(),
            { m_account.value("user").toString(), m_account.value("password").toString() },
            m_clock.computersFile());
        // An empty text means that it started.
        return why.isEmpty()
            || fails(c.hostName + QStringLiteral(" did not start: ") + why + QLatin1Char('\n') + c.errors());
    }

    // Every Lirabel running online tries the server again, as its user does.
    bool reconnectAll()
    {
        for (const auto &c : m_computers) {
            if (c->isRunning() && online(*c) && !ask(*c, Protocol::reconnect, QStringLiteral("ok")))
                return false;
        }
        return true;
    }

    // Opens the library's book unless it is open, and goes to another page
    // than the one shown: a reading.
    bool read(ScheduledComputer &c, const QString &library, int pick)
    {
        // When the book is already open the child is not asked again, and shownPage is the page of
        // the last open or turn.
        if (c.openLibrary != library) {
            if (online(c) && !ask(c, Protocol::reconnect, QStringLiteral("ok")))
                return false;
            QString opened;
            if (!ask(c, Protocol::open + QLatin1Char(' ') + library, QStringLiteral("opened "), &opened))
                return false;
            c.openLibrary = library;
            // From "opened 2" this takes "2".
            c.shownPage = opened.section(QLatin1Char(' '), 1, 1).toInt();
        }
        QList<int> others;
        for (int page = 0; page < Protocol::pagesOf(library); ++page) {
            if (page != c.shownPage)
                others << page;
        }
        // With 3 pages and page 1 shown, the others are 0 and 2; pick 5 gives 5 % 2 = 1, so page
        // 2. The list is never empty, as each book has at least 3 pages.
        const int page = others.at(pick % others.size());
        QString turned;
        if (!ask(c, Protocol::turn + QLatin1Char(' ') + QString::number(page), QStringLiteral("turned "),
                &turned))
            return false;
        c.shownPage = page;
        // The words are "turned", the page, the reading time and the place file, so the file's
        // path must hold no space.
        const QStringList words = turned.split(QLatin1Char(' '));
        c.placeFiles.insert(library, words.value(3));
        PlacesOracle::Reading reading;
        reading.computer = c.index;
        reading.session = c.session;
        reading.library = library;
        reading.page = page;
        // The schedule's time decides which reading is the latest; the time the computer saved
        // serves only to match place files and server records.
        reading.at = m_clock.now();
        reading.savedAt = words.value(2).toLongLong();
        reading.step = m_step;
        m_oracle.turned(reading);
        log(QStringLiteral("   %1 turned to page %2 of %3 at %4, saved as read at %5")
                .arg(c.hostName)
                .arg(page)
                .arg(library, timeText(reading.at), timeText(reading.savedAt)));
        return true;
    }

    // Lirabel ends (by itself after "quit", or by the signal); SIGKILL aside, cleanly.
    bool ended(ScheduledComputer &c, std::optional<int> signal)
    {
        if (c.end(signal))
            return true;
        // Counted as lost, not as broken: the program misbehaved, not the schedule. The run stops
        // all the same, because false goes back up through take.
        m_outcome.lost
            << QStringLiteral("step %1: %2 did not end cleanly\n%3").arg(m_step).arg(c.hostName, c.errors());
        return false;
    }

    bool kill(ScheduledComputer &c, bool onceWritten)
    {
        const QList<PlacesOracle::Reading> &readings = m_oracle.readings();
        if (onceWritten) {
            // The last turn of this run on disk (bench_turn_to_disk: 250 ms at most).
            for (auto it = readings.crbegin(); it != readings.crend(); ++it) {
                if (it->computer != c.index || it->session != c.session)
                    continue;
                const QString file = c.placeFiles.value(it->library);
                const int page = it->page;
                const qint64 savedAt = it->savedAt;
                // Looks at the file again and again, for 5 s at most by Qt's default. The saved
                // time may be a millisecond apart, as the oracle also allows.
                if (!QTest::qWaitFor([&] {
                        const auto held = heldIn(file);
                        return held && held->page == page && std::llabs(held->savedAt - savedAt) <= 1;
                    }))
                    return fails(c.hostName + QStringLiteral("'s turn did not reach the disk"));
                break;
            }
        }
        // The files are read only after the process is dead, so that no late write can change what
        // the oracle is told.
        if (!ended(c, SIGKILL))
            return false;
        // One entry for each library read in this session. An entry without a place tells the
        // oracle that none of the session's turns there reached the disk.
        QHash<QString, std::optional<PlacesOracle::Held>> files;
        for (const PlacesOracle::Reading &reading : readings) {
            if (reading.computer == c.index && reading.session == c.session)
                files.insert(reading.library, heldIn(c.placeFiles.value(reading.library)));
        }
        m_oracle.killed(c.index, c.session, files);
        // What it was to be told went with it, maybe before it was said.
        m_untoldSince.remove(c.index);
        return true;
    }

    // The place file damaged while Lirabel does not run: what the server
    // never had of it is lost, and the user must be told.
    bool damagePlace(ScheduledComputer &c, const QString &library, int pick)
    {
        const QString file = c.placeFiles.value(library);
        // The plan supposes that each read leaves a file, but a kill at once may have come before
        // the write.
        if (file.isEmpty() || !QFile::exists(file)) {
            log(QStringLiteral("   no place file to damage"));
            return true;
        }
        // Recorded before the weighing, which happens at once if the server runs and otherwise
        // when it is back.
        m_damages.append({ c.index, library, m_clock.now() });
        return damage(c, file, pick) && weighDamages();
    }

    // What each damage took: the computer's readings the server has not
    // had, asked of the server as soon as it runs. Its record there may
    // have moved on since only to a reading made after the damage, later
    // than all it took.
    bool weighDamages()
    {
        // The damages stay in the list until a later call finds the server up.
        if (!m_serverUp)
            return true;
        for (const Damage &damage : std::as_const(m_damages)) {
            // Stays empty when the server has no record of this computer, and then all its
            // readings from before the damage may be lost.
            std::optional<qint64> heldAt;
            try {
                for (const CalibreKit::ReadingPosition &record :
                    account().readingPositions(1, pdf, damage.library)) {
                    // Matched by device name, since two computers may share a host name.
                    if (record.device == computer(damage.computer).deviceName)
                        if (const auto place = ServerPlace::from(record))
                            heldAt = place->location.updatedAt.toMSecsSinceEpoch();
                }
            } catch (...) {
                return fails(QStringLiteral("the server did not give its places"));
            }
            m_oracle.damaged(damage.computer, damage.library, damage.at, heldAt);
        }
        m_damages.clear();
        return true;
    }

    bool damage(ScheduledComputer &c, const QString &path, int pick)
    {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        // Cut short means the first half: 120 bytes become 60. A file that is missing, or too
        // small to halve, gets the text that is not JSON even for pick 0.
        bytes = pick == 0 && bytes.size() > 1 ? bytes.left(bytes.size() / 2)
                                              : QByteArrayLiteral("\x7f\x01 pas du JSON");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return fails(QStringLiteral("could not damage ") + path);
        // The count from the first damage is kept, so a single later notice is enough for several
        // damages.
        if (!m_untoldSince.contains(c.index))
            m_untoldSince.insert(c.index, c.notices.size());
        return true;
    }

    // The server's records of library's book, for a failure's report.
    QString serverRecords(const QString &library)
    {
        QStringList records;
        // An exception only adds a line here: this text goes with a failure already found and must
        // not replace it.
        try {
            for (const CalibreKit::ReadingPosition &record : account().readingPositions(1, pdf, library)) {
                const auto place = ServerPlace::from(record);
                records << (place ? QStringLiteral("%1: page %2 read at %3")
                                        .arg(record.device, place->location.locator,
                                            timeText(place->location.updatedAt.toMSecsSinceEpoch()))
                                  : record.device + QStringLiteral(": nothing"));
            }
        } catch (...) {
            records << QStringLiteral("(no answer)");
        }
        return records.join(QStringLiteral("; "));
    }

    // Everything back online, every computer opens each book read at its latest reading.
    bool check()
    {
        if (!m_serverUp && !startServer())
            return false;
        m_serverUp = true;
        // Before any computer is started or reconnected, so that the server's records are still
        // those the damages have to be compared with.
        if (!weighDamages())
            return false;
        for (const auto &c : m_computers) {
            c->offline = false;
            if (c->isRunning() && !ask(*c, Protocol::network + QStringLiteral(" on"), QStringLiteral("ok")))
                return false;
            if (!c->isRunning() && !start(*c))
                return false;
        }
        if (!reconnectAll())
            return false;
        // Two passes over the computers: all of them sync, then all of them open. In a single pass
        // the first would open the book before the last had sent a later reading.
        for (const QString &library : m_plan.read) {
            // What each owes the library reaches it before anyone opens its book.
            for (const auto &c : m_computers) {
                if (c->library != library
                    && !ask(*c, Protocol::library + QLatin1Char(' ') + library, QStringLiteral("ok")))
                    return false;
                c->library = library;
                c->openLibrary.clear();
                if (!ask(*c, Protocol::sync, QStringLiteral("synced")))
                    return false;
            }
            // The reading itself is needed, not just its page, so that a failure can name the
            // computer and the step. Without any reading the first page, 0, is expected.
            const auto latest = m_oracle.latest(library);
            const int expected = latest ? latest->page : 0;
            for (const auto &c : m_computers) {
                QString opened;
                if (!ask(*c, Protocol::open + QLatin1Char(' ') + library, QStringLiteral("opened "), &opened))
                    return false;
                c->openLibrary = library;
                const int page = opened.section(QLatin1Char(' '), 1, 1).toInt();
                log(QStringLiteral("   %1 opens the book of %2 at page %3")
                        .arg(c->hostName, library)
                        .arg(page));
                // A wrong page does not stop the check, so the report shows every computer and
                // library concerned.
                if (page == expected)
                    continue;
                log(QStringLiteral("   the server holds: ") + serverRecords(library));
                m_outcome.lost << (latest
                        ? QStringLiteral(
                            "%1 opens the book of %2 at page %3, not at page %4 read by %5 at step %6")
                              .arg(c->hostName, library)
                              .arg(page)
                              .arg(expected)
                              .arg(m_plan.hostNames.at(latest->computer))
                              .arg(latest->step)
                        : QStringLiteral("%1 opens the book of %2 at page %3, never read")
                              .arg(c->hostName, library)
                              .arg(page));
            }
        }
        for (auto it = m_untoldSince.cbegin(); it != m_untoldSince.cend(); ++it) {
            // One notice more than at the time of the damage is enough; its text is not looked at.
            if (computer(it.key()).notices.size() <= it.value())
                m_outcome.lost << QStringLiteral("%1 was never told of its damaged file")
                                      .arg(m_plan.hostNames.at(it.key()));
        }
        // True means that the check went to its end, not that nothing was lost.
        return true;
    }

    ServerThatGoesAway &m_server;
    // Whether the server runs, from one schedule to the next.
    bool &m_serverUp;
    ScheduleClock &m_clock;
    const QJsonObject &m_account;
    const QString &m_program;
    const PlacesSchedule::Plan &m_plan;
    std::vector<std::unique_ptr<ScheduledComputer>> m_computers;
    PlacesOracle m_oracle;
    PlacesScheduleRun::Outcome m_outcome;
    // The computers owed a notice of a damaged file: how many they had then.
    QHash<int, qsizetype> m_untoldSince;
    // Place files damaged and not weighed yet (the server away).
    struct Damage {
        // The computer's number, the library of the place file and the moment of the damage on the
        // schedule's clock, before which readings may be lost.
        int computer = -1;
        QString library;
        qint64 at = 0;
    };
    QList<Damage> m_damages;
    int m_step = 0;
    QElapsedTimer m_started;
};

} // namespace

PlacesScheduleRun::PlacesScheduleRun(
    ServerThatGoesAway &server, ScheduleClock &clock, QJsonObject account, QString program)
    : m_server(server)
    , m_clock(clock)
    , m_account(std::move(account))
    , m_program(std::move(program))
{
}

PlacesScheduleRun::Outcome PlacesScheduleRun::run(const PlacesSchedule::Plan &plan)
{
    // The Execution lives for this one call, so only m_serverUp, passed by reference, carries over
    // to the next plan.
    return Execution(m_server, m_serverUp, m_clock, m_account, m_program, plan).run();
}
