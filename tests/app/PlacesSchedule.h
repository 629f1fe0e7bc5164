#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A random schedule of what befalls two or three computers reading the same
// books of one calibre-server account, made from a seed alone so that a
// failing one can be run again: pages read, the application quit, ended
// (SIGTERM) or killed (SIGKILL), the server stopped and started, a
// computer's network cut, its clock set a day off, its sleep, a damaged
// place file or list of places owed, and the other library, whose book 1 is
// another book. Time passes between any two steps on the schedule's clock,
// on which every computer and the server tell the time.
namespace PlacesSchedule {

struct Step {
    enum class Kind {
        start,
        read,
        closeBook,
        quit,
        terminate,
        kill,
        serverStop,
        serverStart,
        networkOff,
        networkOn,
        setClock,
        suspend,
        damagePlace,
        damageUnsent,
        switchLibrary,
        timePasses,
    };
    Kind kind = Kind::timePasses;
    int computer = -1;
    QString library;
    // read: which of the pages other than the one shown; kill: 1 once the
    // turn is on disk, 0 at once; serverStop: 1 killed, 0 asked to stop;
    // damagePlace, damageUnsent: 0 cut short, 1 not JSON.
    int pick = 0;
    // setClock: the computer's new clock error; suspend, timePasses: how long.
    qint64 millis = 0;
    // The schedule's time that passes before the step, never under
    // minimumGapMs, so two computers' readings are never less than a
    // second apart on the servers' clock.
    qint64 advanceMs = 0;

    QString describe(const QStringList &names) const;
};

struct Plan {
    quint64 seed = 0;
    // When the schedule starts, in milliseconds since the epoch (UTC).
    qint64 startsAtMs = 0;
    QStringList hostNames;
    // Each computer's clock error at the start.
    QList<qint64> skewsMs;
    // The library each computer uses at first.
    QStringList libraries;
    // The libraries whose book is read.
    QStringList read;
    QList<Step> steps;
};

constexpr qint64 minimumGapMs = 3000;

// The plan of seed, of stepCount steps after the computers' first start.
Plan make(quint64 seed, int stepCount);

} // namespace PlacesSchedule
