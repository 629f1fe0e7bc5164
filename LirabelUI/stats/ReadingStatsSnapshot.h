#pragma once

#include "LirabelUI/stats/ReadingDay.h"
#include "LirabelUI/stats/ReadingGoal.h"

#include <QHash>
#include <QString>

// Everything the statistics file holds: the goal and one record per day key.
// Copies are cheap (the day table is shared until one side changes).
struct ReadingStatsSnapshot {
    ReadingGoal goal;
    QHash<QString, ReadingDay> days;

    bool operator==(const ReadingStatsSnapshot &) const = default;
};
