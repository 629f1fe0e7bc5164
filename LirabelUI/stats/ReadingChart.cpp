/*
 * Turns day records and a goal into bars ready to draw. bars() asks scale() once for the seconds
 * that fill the chart, then sizes and classes each day against the goal and has spokenDay() word
 * its date for the accessible text. Nothing is kept between calls.
 */
#include "LirabelUI/stats/ReadingChart.h"

#include "LirabelLocalization/L10n.h"

#include <QDate>

#include <algorithm>

namespace ReadingChart {

QString spokenDay(const QString &key)
{
    const QDate date = QDate::fromString(key, Qt::ISODate);
    if (!date.isValid())
        return key;
    const QLocale locale = L10n::locale();
    // French says the first of the month "1er".
    const bool first = date.day() == 1 && locale.language() == QLocale::French;
    return locale.toString(date, first ? QStringLiteral("dddd d'er' MMMM") : QStringLiteral("dddd d MMMM"));
}

qint64 scale(const QList<ReadingDay> &days, const ReadingGoal &goal)
{
    qint64 largest = 0;
    for (const ReadingDay &day : days)
        largest = std::max(largest, day.seconds);
    largest = std::max(largest, goal.secondsPerDay());
    // bars() divides by this, so it must not reach zero when nothing was read.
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
        // With a scale of 3600 s, a day of 1800 s gives 1800 * 70 / 3600 = 35 points; a day of 0 s
        // is lifted to 2.
        bar.height = std::max(shortestBar, static_cast<double>(day.seconds) * tallestBar / full);
        if (day.seconds < 1)
            bar.kind = Bar::Kind::empty;
        else if (goal.isEnabled && day.seconds >= goalSeconds)
            bar.kind = Bar::Kind::met;
        else
            bar.kind = Bar::Kind::partial;
        bar.accessibleText = L10n::stringCountWithArguments(
            QStringLiteral("%1$@ : %2$@ minutes"), day.minutes(), { spokenDay(day.day), day.minutes() });
        result.append(bar);
    }
    return result;
}

} // namespace ReadingChart
