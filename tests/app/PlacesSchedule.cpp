/*
 * Draws a whole plan from one random engine, starting no process and touching no server. make
 * settles the start, the pace, the computers and their libraries, then walks a small model of the
 * world. At each step it lists what is possible now, picks one entry by weight, fills in its
 * details and applies it to the model, so that the next list follows from it. The order of the
 * draws is part of the result: one draw added or moved changes the plans that existing seeds give.
 */
#include "tests/app/PlacesSchedule.h"

#include "tests/app/PlacesComputerProtocol.h"

#include <QDateTime>
#include <QSet>

#include <random>

namespace PlacesSchedule {
namespace {

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

// The engine's numbers are reduced by a plain remainder: the C++ standard fixes what mt19937_64
// yields, but not what its distributions do with it, which may differ from one standard library to
// another.
class Random
{
public:
    explicit Random(quint64 seed)
        : m_engine(seed)
    {
    }
    // In [0, bound).
    qint64 below(qint64 bound) { return bound <= 1 ? 0 : qint64(m_engine() % quint64(bound)); }
    // Both ends included: between(-2, 5) is -2 + below(8), so -2 to 5.
    qint64 between(qint64 low, qint64 high) { return low + below(high - low + 1); }
    // Costs one draw even at 0 percent, which is never true.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937_64 m_engine;
};

// What the generation knows of the computers and the server as the schedule goes.
struct World {
    // The sizes go in parentheses: QList<bool>(3, false) is three times false, where braces would
    // take the two values as the elements.
    explicit World(int computers)
        : running(computers, false)
        , offline(computers, false)
        , exchanged(computers, false)
        , clockKnown(computers, true)
        , library(computers)
        , open(computers)
        , downloaded(computers)
        , hasPlace(computers)
        , skew(computers, 0)
    {
    }
    QList<bool> running;
    QList<bool> offline;
    // Lirabel heard from the server since it started: its time line runs on
    // its monotonic clock, whatever its wall clock does.
    QList<bool> exchanged;
    // Its time line is right: false from a clock set while Lirabel could not
    // learn it (not running, or running and never connected) until it does.
    QList<bool> clockKnown;
    QStringList library;
    // The library whose book is open on each computer, empty when none is.
    QStringList open;
    // Libraries whose book was read there once, and so can be read again offline; nothing takes
    // one out.
    QList<QSet<QString>> downloaded;
    // Libraries whose place file may be damaged: a read adds one, a damage removes it until the
    // next read.
    QList<QSet<QString>> hasPlace;
    // Each clock's present error, kept so that setClock can draw another one.
    QList<qint64> skew;
    bool serverUp = true;

    bool online(int computer) const { return serverUp && !offline.at(computer); }
};

// A clock error: right, or a day off either way, give or take ten minutes.
qint64 clockError(Random &random)
{
    // Each case has one chance in three. A "right" clock is still up to 600 000 ms off, and one a
    // day ahead is 85 800 000 to 87 000 000 ms off.
    static const qint64 days[] = { 0, day, -day };
    return days[random.below(3)] + random.between(-10 * minute, 10 * minute);
}

// How fast a schedule's time goes: mostly seconds to minutes between two
// steps, now and then hours; a schedule read through a change of time stays
// within its hour.
struct Pace {
    qint64 longestGap = 5 * minute;
    int longJumpPercent = 10;
    qint64 longestJump = 6 * hour;
    qint64 longestSleep = 12 * hour;
    qint64 longestPause = 2 * day;
};

// When the schedule starts, and at what pace: in a summer, far from any
// change of time; or, when allowed, at the gap of a spring change in
// Europe/Paris (02:00 to 03:00 local, 01:00 to 02:00 UTC), which holds the
// UTC hour 02:00 to 02:59 read as a local one.
std::pair<qint64, Pace> startOf(Random &random)
{
    // One schedule in five starts between 01:58 and 02:05 UTC. The time is built in UTC because
    // 02:00 does not exist that day as a local time in Paris. The pace's values go by position:
    // gaps up to 90 s, no long jump, sleeps and pauses up to 10 minutes.
    if (random.chance(20)) {
        const QDateTime gap(QDate(2027, 3, 28), QTime(2, 0), Qt::UTC);
        return { gap.toMSecsSinceEpoch() + random.between(-2 * minute, 5 * minute),
            Pace { 90 * second, 0, 0, 10 * minute, 10 * minute } };
    }
    const QDateTime summer(QDate(2027, 6, 1), QTime(0, 0), Qt::UTC);
    // At the latest just before 20 August.
    return { summer.toMSecsSinceEpoch() + random.below(80 * day), Pace {} };
}

// The candidate steps of the world as it is, each with its weight.
QList<std::pair<Step, int>> candidates(const World &world, const Plan &plan)
{
    // A weight counts only against the sum of the others. With two computers online and running,
    // no book open and one library read, each computer adds 51, of which 40 for reading, and the
    // server and the pause add 2: reading gets 80 chances in 104.
    QList<std::pair<Step, int>> found;
    const auto add = [&found](Step::Kind kind, int computer, int weight, const QString &library = {}) {
        Step step;
        step.kind = kind;
        step.computer = computer;
        step.library = library;
        found.append({ step, weight });
    };
    const int computers = int(world.running.size());
    for (int c = 0; c < computers; ++c) {
        if (!world.running.at(c)) {
            add(Step::Kind::start, c, 6);
            // Place files are damaged only while Lirabel is stopped on that computer, which the
            // run's weighing of the loss relies on.
            if (world.hasPlace.at(c).isEmpty() == false)
                for (const QString &library : world.hasPlace.at(c))
                    add(Step::Kind::damagePlace, c, 1, library);
            add(Step::Kind::damageUnsent, c, 1);
        } else {
            // Reading is what the rest happens around.
            if (world.clockKnown.at(c)) {
                // No reading while the time line may be wrong: it would be saved with a time up to
                // about a day off, and the oracle's order, taken on the schedule's clock, could
                // not be expected of the computers.
                for (const QString &library : plan.read) {
                    const bool catalogue = world.online(c) && world.library.at(c) == library;
                    // The 40 is shared out, 20 each for two libraries, so a second book does not
                    // make reading more frequent. Offline, or for the library not in use, the book
                    // must have been downloaded.
                    if (catalogue || world.downloaded.at(c).contains(library))
                        add(Step::Kind::read, c, 40 / int(plan.read.size()), library);
                }
            }
            if (!world.open.at(c).isEmpty())
                add(Step::Kind::closeBook, c, 2);
            add(Step::Kind::quit, c, 2);
            add(Step::Kind::terminate, c, 2);
            add(Step::Kind::kill, c, 3);
            if (world.online(c) && plan.read.size() > 1) {
                for (const QString &library : plan.read) {
                    if (library != world.library.at(c))
                        add(Step::Kind::switchLibrary, c, 2, library);
                }
            }
        }
        add(world.offline.at(c) ? Step::Kind::networkOn : Step::Kind::networkOff, c, 2);
        add(Step::Kind::setClock, c, 1);
        add(Step::Kind::suspend, c, 1);
    }
    // A stopped server comes back four times as readily as a running one stops, which keeps
    // outages short.
    add(world.serverUp ? Step::Kind::serverStop : Step::Kind::serverStart, -1, world.serverUp ? 1 : 4);
    add(Step::Kind::timePasses, -1, 1);
    return found;
}

// Fills in what the step's kind leaves to chance.
void settle(Step &step, const World &world, const Pace &pace, Random &random)
{
    // Kinds that need no detail keep the zeros of Step.
    switch (step.kind) {
    case Step::Kind::read:
        // The run takes this modulo the number of other pages, 2 or 3 by the book; 6 is a multiple
        // of both, so each page is equally likely.
        step.pick = int(random.below(6));
        break;
    case Step::Kind::kill:
    case Step::Kind::serverStop:
    case Step::Kind::damagePlace:
    case Step::Kind::damageUnsent:
        step.pick = int(random.below(2));
        break;
    case Step::Kind::setClock:
        // Drawn again until it differs from the present error, otherwise the step would change
        // nothing.
        do
            step.millis = clockError(random);
        while (step.millis == world.skew.at(step.computer));
        break;
    case Step::Kind::suspend:
        step.millis = random.between(minute, pace.longestSleep);
        break;
    case Step::Kind::timePasses:
        step.millis = random.between(minute, pace.longestPause);
        break;
    default:
        break;
    }
    // At the usual pace this is 3 s to 5 min 3 s nine times in ten, else 1 min 3 s to 6 h 3 s. It
    // comes on top of the length of a sleep or a pause.
    step.advanceMs = minimumGapMs
        + (random.chance(pace.longJumpPercent) ? random.between(minute, pace.longestJump)
                                               : random.between(0, pace.longestGap));
}

// The world after the step.
void apply(const Step &step, World &world)
{
    // This is -1 for the steps of the server and for timePasses, whose branches must not index a
    // list with it.
    const int c = step.computer;
    switch (step.kind) {
    case Step::Kind::start:
        world.running[c] = true;
        // Counts for this run of Lirabel only: a start offline sets it back to false, while
        // clockKnown keeps what it was.
        world.exchanged[c] = world.online(c);
        if (world.online(c))
            world.clockKnown[c] = true;
        break;
    case Step::Kind::read:
        world.open[c] = step.library;
        world.downloaded[c].insert(step.library);
        world.hasPlace[c].insert(step.library);
        break;
    case Step::Kind::closeBook:
        world.open[c].clear();
        break;
    case Step::Kind::quit:
    case Step::Kind::terminate:
    case Step::Kind::kill:
        world.running[c] = false;
        world.open[c].clear();
        break;
    case Step::Kind::serverStop:
    case Step::Kind::serverStart:
    case Step::Kind::networkOff:
    case Step::Kind::networkOn:
        // The two cases are told apart before indexing, since a server step has no computer.
        if (step.kind == Step::Kind::serverStop || step.kind == Step::Kind::serverStart)
            world.serverUp = step.kind == Step::Kind::serverStart;
        else
            world.offline[c] = step.kind == Step::Kind::networkOff;
        // Back online, a running Lirabel is asked to try again ("Réessayer").
        for (int other = 0; other < world.running.size(); ++other) {
            // Every computer is looked at, as the server's return reaches all those whose own
            // network is up.
            if (world.running.at(other) && world.online(other)) {
                world.exchanged[other] = true;
                world.clockKnown[other] = true;
            }
        }
        break;
    case Step::Kind::setClock:
        world.skew[c] = step.millis;
        // A running Lirabel that has heard from the server keeps its time line through the change,
        // so it may go on reading.
        if (!world.running.at(c) || !world.exchanged.at(c))
            world.clockKnown[c] = false;
        break;
    case Step::Kind::damagePlace:
        world.hasPlace[c].remove(step.library);
        break;
    case Step::Kind::switchLibrary:
        world.library[c] = step.library;
        // Changing library leaves no book open; the run clears its own record likewise.
        world.open[c].clear();
        break;
    case Step::Kind::suspend:
    case Step::Kind::damageUnsent:
    case Step::Kind::timePasses:
        break;
    }
}

} // namespace

// names must hold a name for each computer of the plan, in the plan's order.
QString Step::describe(const QStringList &names) const
{
    const QString who = computer >= 0 ? names.at(computer) : QString();
    const QString after = QStringLiteral("+%1 s: ").arg(advanceMs / 1000);
    switch (kind) {
    case Kind::start:
        return after + who + QStringLiteral(" starts Lirabel");
    case Kind::read:
        return after + who + QStringLiteral(" reads the book of ") + library
            + QStringLiteral(" (pick %1)").arg(pick);
    case Kind::closeBook:
        return after + who + QStringLiteral(" closes the book");
    case Kind::quit:
        return after + who + QStringLiteral(" quits");
    case Kind::terminate:
        return after + who + QStringLiteral(" gets SIGTERM");
    case Kind::kill:
        return after + who
            + (pick ? QStringLiteral(" gets SIGKILL once the turn is written")
                    : QStringLiteral(" gets SIGKILL at once"));
    case Kind::serverStop:
        return after + (pick ? QStringLiteral("the server is killed") : QStringLiteral("the server stops"));
    case Kind::serverStart:
        return after + QStringLiteral("the server starts");
    case Kind::networkOff:
        return after + who + QStringLiteral("'s network is cut");
    case Kind::networkOn:
        return after + who + QStringLiteral("'s network is back");
    case Kind::setClock:
        return after + who + QStringLiteral("'s clock is set %1 s off").arg(millis / 1000);
    case Kind::suspend:
        return after + who + QStringLiteral(" sleeps %1 s").arg(millis / 1000);
    case Kind::damagePlace:
        return after + who + QStringLiteral("'s place file of ") + library
            + (pick ? QStringLiteral(" is not JSON any more") : QStringLiteral(" is cut short"));
    case Kind::damageUnsent:
        return after + who
            + (pick ? QStringLiteral("'s list of places owed is not JSON any more")
                    : QStringLiteral("'s list of places owed is cut short"));
    case Kind::switchLibrary:
        return after + who + QStringLiteral(" uses the library ") + library;
    case Kind::timePasses:
        return after + QStringLiteral("%1 s pass").arg(millis / 1000);
    }
    return after;
}

// The plan holds one start per computer, then stepCount steps.
Plan make(quint64 seed, int stepCount)
{
    Random random(seed);
    Plan plan;
    plan.seed = seed;
    const auto [startsAt, pace] = startOf(random);
    plan.startsAtMs = startsAt;
    const int computers = random.chance(50) ? 2 : 3;
    static const QStringList distinct { QStringLiteral("bureau"), QStringLiteral("salon"),
        QStringLiteral("portable") };
    for (int c = 0; c < computers; ++c) {
        // Debian's installer proposes "debian": two computers may well share it.
        const bool shared = c > 0 && random.chance(30);
        // A shared name is the one of the computer before, so all three can be "bureau".
        plan.hostNames << (shared ? plan.hostNames.at(c - 1) : distinct.at(c));
        plan.skewsMs << clockError(random);
    }
    plan.read << (random.chance(50) ? PlacesComputerProtocol::secondLibrary
                                    : PlacesComputerProtocol::firstLibrary);
    // Four times in ten both libraries are read, otherwise only the first one drawn.
    if (random.chance(40))
        plan.read << (plan.read.first() == PlacesComputerProtocol::firstLibrary
                ? PlacesComputerProtocol::secondLibrary
                : PlacesComputerProtocol::firstLibrary);
    World world(computers);
    for (int c = 0; c < computers; ++c) {
        plan.libraries << plan.read.at(random.below(plan.read.size()));
        world.library[c] = plan.libraries.last();
        world.skew[c] = plan.skewsMs.at(c);
        // Lirabel knows the server before it reads its books: first started online.
        Step start;
        start.kind = Step::Kind::start;
        start.computer = c;
        start.advanceMs = minimumGapMs;
        // Applied to the world at once, so that the first draw already sees every computer running
        // and online.
        plan.steps << start;
        apply(start, world);
    }
    for (int n = 0; n < stepCount; ++n) {
        const auto choices = candidates(world, plan);
        // Above zero whatever the world, since timePasses is always listed.
        int total = 0;
        for (const auto &choice : choices)
            total += choice.second;
        // With weights 6, 1 and 2, a roll of 0 to 5 takes the first, 6 the second, 7 or 8 the
        // third: 6 - 6 is 0, not yet below zero, then 0 - 1 is.
        qint64 roll = random.below(total);
        Step step;
        for (const auto &choice : choices) {
            roll -= choice.second;
            if (roll < 0) {
                step = choice.first;
                break;
            }
        }
        // Before apply, because the new clock error is compared with the one the world still
        // holds.
        settle(step, world, pace, random);
        plan.steps << step;
        apply(step, world);
    }
    return plan;
}

} // namespace PlacesSchedule
