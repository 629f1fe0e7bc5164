#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What was read during a schedule, in the order it was read on the
// schedule's clock (the real order of the page turns, whatever any
// computer's clock said), and so where every computer must open each book
// once everything is back online: at the latest reading of that book in
// that library. A reading may be lost only where the rule allows it: turned
// just before SIGKILL and not written yet, or kept only in a place file
// that was damaged (and the user is told).
class PlacesOracle
{
public:
    struct Reading {
        int computer = -1;
        // Which run of Lirabel on that computer.
        int session = 0;
        QString library;
        int page = 0;
        // When the page was turned, on the schedule's clock (ms since the epoch).
        qint64 at = 0;
        // The reading time the computer saved with it (ms since the epoch).
        qint64 savedAt = 0;
        // False once the rule allows it to be lost.
        bool kept = true;
        // The schedule's step it was read at.
        int step = 0;
    };
    // What a place file held: its page and reading time.
    struct Held {
        int page = 0;
        qint64 savedAt = 0;
    };

    void turned(const Reading &reading);

    // A session of computer ended by SIGKILL; files holds, for each library
    // whose book it read, what its place file held after (none: no file,
    // or one that does not read).
    void killed(int computer, int session, const QHash<QString, std::optional<Held>> &files);

    // computer's place file of library was damaged at damagedAt (on the
    // schedule's clock) while Lirabel did not run on it, and the server's
    // record of the computer held a reading of heldAt (none: no record).
    // Its readings before then that the server never had are lost.
    void damaged(int computer, const QString &library, qint64 damagedAt, std::optional<qint64> heldAt);

    // The latest reading of library that must not be lost.
    std::optional<Reading> latest(const QString &library) const;
    // The page every computer must open library's book at: the latest
    // reading's, the first page when there is none.
    int expectedPage(const QString &library) const;

    const QList<Reading> &readings() const { return m_readings; }

private:
    QList<Reading> m_readings;
};
