#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// When a reading happened, on the clock of the server its book comes from:
// the one time line on which two computers' readings are ordered, whatever
// their own clocks say. Every reply of a server tells its time ("Date"); the
// time line keeps, per server, the last reply's time against this computer's
// monotonic clock, so a wall clock set wrong, or changed meanwhile, moves
// nothing; that clock counts the time the computer sleeps, so the morning's
// reading after a night's suspend is dated in the morning. The offset to the
// wall clock is kept on disk (written by the FileWriteQueue, never on the
// calling thread) for the next start, when the server may not be reached.
// Safe from any thread.
class ServerTimeLine
{
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    // This computer's two clocks; tests give their own. steady never goes
    // back and goes on while the computer sleeps.
    struct Clocks {
        std::function<QDateTime()> wall;
        std::function<SteadyTime()> steady;
        // The wall clock in UTC and the boot clock (CLOCK_BOOTTIME: the
        // monotonic clock that counts suspends, which steady_clock does not).
        static Clocks system();
    };

    // A time line whose offsets are kept in file (none: kept in memory only).
    explicit ServerTimeLine(QString file, Clocks clocks = Clocks::system());

    // A reply of the server at origin ("scheme://host:port") said it was
    // serverTime when it left; the exchange began at sentAt and ended at
    // receivedAt on the steady clock.
    void observe(const QString &origin, const QDateTime &serverTime, SteadyTime sentAt, SteadyTime receivedAt);

    // Now on the server's clock: from the last reply of this run and the
    // steady clock; before any, the wall clock moved by the offset kept from
    // an earlier run; the wall clock alone for a server never heard from.
    QDateTime now(const QString &origin) const;

    // The value of an HTTP "Date" field; nothing when it does not read as one.
    static std::optional<QDateTime> parseHttpDate(const QString &field);

    const Clocks &clocks() const { return m_clocks; }

private:
    // The server's clock minus the steady clock, in milliseconds, known to
    // lie within [low, high]: each reply narrows it, since its whole second
    // was stamped somewhere between the request and the reply.
    struct Bounds {
        qint64 low = 0;
        qint64 high = 0;
        qint64 middle() const { return low + (high - low) / 2; }
    };
    qint64 steadyMs(SteadyTime time) const;
    void load();
    void save(const QHash<QString, qint64> &offsets) const;

    const QString m_file;
    const Clocks m_clocks;
    mutable std::mutex m_mutex;
    QHash<QString, Bounds> m_bounds;
    // Server time minus wall time, in milliseconds, as last measured.
    QHash<QString, qint64> m_wallOffsets;
    // The file is there but could not be read or set aside: left as it is.
    bool m_unwritable = false;
};
