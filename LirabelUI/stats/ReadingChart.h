#pragma once

#include "LirabelUI/stats/ReadingDay.h"
#include "LirabelUI/stats/ReadingGoal.h"

#include <QList>
#include <QString>

// The bars of the recent-days chart, worked out without any widget: the
// tallest is 70 points when it sets the scale, none is under 2.
namespace ReadingChart {

constexpr double tallestBar = 70.0;
constexpr double shortestBar = 2.0;

struct Bar {
    enum class Kind { empty, partial, met };

    QString day;
    QString label; // the day of the month, "01" to "31"
    qint64 seconds = 0;
    double height = shortestBar;
    Kind kind = Kind::empty;
    QString accessibleText; // "mercredi 4 mars : 25 minutes", "… : 1 minute"

    bool operator==(const Bar &) const = default;
};

// The seconds that stand for the full bar height: the longest day, raised
// to the goal's seconds (even while the goal is off); 1 when below 2.
qint64 scale(const QList<ReadingDay> &days, const ReadingGoal &goal);

// A day's key (yyyy-MM-dd) as a screen reader says it in the interface
// language ("mercredi 4 mars"); the key itself when it is no date.
QString spokenDay(const QString &key);

// One bar per day, in the order given.
QList<Bar> bars(const QList<ReadingDay> &days, const ReadingGoal &goal);

} // namespace ReadingChart
