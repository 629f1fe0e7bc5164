#include "tests/app/PlacesOracle.h"

#include <cstdlib>
#include <optional>

namespace {
// Reading times travel in milliseconds through the place files' seconds and
// the server's text: the same time may come back a millisecond apart.
bool sameTime(qint64 a, qint64 b)
{
    return std::llabs(a - b) <= 1;
}
} // namespace

void PlacesOracle::turned(const Reading &reading)
{
    m_readings.append(reading);
}

void PlacesOracle::killed(int computer, int session, const QHash<QString, std::optional<Held>> &files)
{
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        // The reading the file holds, the last of the session that it may be.
        // A turn may be saved twice (as the page changes, then as the page
        // bar lets go), the second a moment later: a file left with the
        // first holds the turn's page at a time after the turn before's.
        qsizetype onDisk = -1;
        std::optional<qint64> before;
        for (qsizetype i = 0; i < m_readings.size(); ++i) {
            const Reading &reading = m_readings.at(i);
            if (reading.computer != computer || reading.session != session || reading.library != file.key())
                continue;
            const std::optional<Held> &held = file.value();
            const bool sinceTheTurnBefore = !before || (held && held->savedAt > *before + 1);
            if (held && reading.page == held->page
                && (sameTime(reading.savedAt, held->savedAt)
                    || (held->savedAt < reading.savedAt && sinceTheTurnBefore)))
                onDisk = i;
            before = reading.savedAt;
        }
        // Those turned after it never reached the disk: SIGKILL may take them.
        for (qsizetype i = onDisk + 1; i < m_readings.size(); ++i) {
            Reading &reading = m_readings[i];
            if (reading.computer == computer && reading.session == session && reading.library == file.key())
                reading.kept = false;
        }
    }
}

void PlacesOracle::damaged(
    int computer, const QString &library, qint64 damagedAt, std::optional<qint64> heldAt)
{
    for (Reading &reading : m_readings) {
        const bool unsent = !heldAt || (reading.savedAt > *heldAt && !sameTime(reading.savedAt, *heldAt));
        if (reading.computer == computer && reading.library == library && reading.at < damagedAt && unsent)
            reading.kept = false;
    }
}

std::optional<PlacesOracle::Reading> PlacesOracle::latest(const QString &library) const
{
    std::optional<Reading> latest;
    for (const Reading &reading : m_readings) {
        if (reading.kept && reading.library == library && (!latest || reading.at > latest->at))
            latest = reading;
    }
    return latest;
}

int PlacesOracle::expectedPage(const QString &library) const
{
    const auto reading = latest(library);
    return reading ? reading->page : 0;
}
