#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <functional>

// Turns moments into day keys ("yyyy-MM-dd") as seen in one time zone, and
// lists the keys of the last days. Stateless.
namespace ReadingCalendar {

// The source of the current moment; tests pass their own.
using Clock = std::function<QDateTime()>;

// The system's clock.
Clock systemClock();

// The key of a calendar date: "%04d-%02d-%02d", ASCII digits, no locale.
QString dayKey(QDate date);

// Writes the ten characters of the key of a date of the years 0-9999 at
// out; false, writing nothing, for any other date.
bool writeDayKey(QDate date, QChar *out);

// The key of the day that holds the moment in the time zone.
QString dayKey(const QDateTime &moment, const QTimeZone &zone);

// The keys of the count days ending with the start moment's day, newest
// first; empty for a count of 0 or less.
QStringList lastDays(int count, const QDateTime &start, const QTimeZone &zone);

} // namespace ReadingCalendar
