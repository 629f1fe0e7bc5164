#pragma once

#include "LirabelUI/stats/ReadingStatsStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

// A statistics store in a throw-away folder, on a clock the test moves, in
// a fixed time zone (Paris, so day boundaries differ from UTC).
struct StatsFixture {
    TestEnvironment environment;
    QTimeZone zone { QByteArrayLiteral("Europe/Paris") };
    QDateTime clock { QDate(2026, 3, 5), QTime(12, 0), QTimeZone(QByteArrayLiteral("Europe/Paris")) };

    QString folder() const { return environment.path(QStringLiteral("Stats")); }
    QString file() const { return environment.path(QStringLiteral("Stats/reading.json")); }

    std::unique_ptr<ReadingStatsStore> makeStore()
    {
        return std::make_unique<ReadingStatsStore>(folder(), zone, [this] { return clock; });
    }

    // Noon of the day offset days from the clock's day.
    QDateTime dayAt(int offset) const
    {
        return QDateTime(clock.toTimeZone(zone).date().addDays(offset), QTime(12, 0), zone);
    }
};
