#include "LirabelUI/stats/ReadingChart.h"

#include "LirabelLocalization/L10n.h"

#include <algorithm>

namespace ReadingChart {

qint64 scale(const QList<ReadingDay> &days, const ReadingGoal &goal)
{
    qint64 largest = 0;
    for (const ReadingDay &day : days)
        largest = std::max(largest, day.seconds);
    largest = std::max(largest, goal.secondsPerDay());
    return largest < 2 ? 1 : largest;
}

QList<Bar> bars(const QList<ReadingDay> &days, const ReadingGoal &goal)
{
    const double full = static_cast<double>(scale(days, goal));
    const qint64 goalSeconds = goal.secondsPerDay();
    QList<Bar> result;
    result.reserve(days.size());
    for (const ReadingDay &day : days) {
        Bar bar;
        bar.day = day.day;
        bar.label = day.day.right(2);
        bar.seconds = day.seconds;
        bar.height = std::max(shortestBar, static_cast<double>(day.seconds) * tallestBar / full);
        if (day.seconds < 1)
            bar.kind = Bar::Kind::empty;
        else if (goal.isEnabled && day.seconds >= goalSeconds)
            bar.kind = Bar::Kind::met;
        else
            bar.kind = Bar::Kind::partial;
        bar.accessibleText = L10n::string(QStringLiteral("%1$@ : %2$@ minutes"), day.day, day.minutes());
        result.append(bar);
    }
    return result;
}

} // namespace ReadingChart
