/*
 * Turns dates into "yyyy-MM-dd" keys and lists the keys of recent days. A moment is first
 * converted to the given time zone, which decides the day it falls on.
 */
#include "LirabelUI/stats/ReadingCalendar.h"

namespace ReadingCalendar {
namespace {

// Fills from the right and pads with zeros: 7 at width 2 gives "07".
void putDigits(QChar *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

// Needs room for ten QChars and adds no terminator; when it returns false, out is untouched.
bool writeDayKey(QDate date, QChar *out)
{
    if (!date.isValid())
        return false;
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 0 || year > 9999)
        return false;
    putDigits(out, year, 4);
    out[4] = u'-';
    putDigits(out + 5, month, 2);
    out[7] = u'-';
    putDigits(out + 8, day, 2);
    return true;
}

QString dayKey(QDate date)
{
    if (!date.isValid())
        return QStringLiteral("0000-00-00");
    // Built digit by digit: the streak formats hundreds of keys per walk.
    QString key(10, u'-');
    // Years outside 0 to 9999 do not fit four digits, so 12024 takes the slower path and gives a
    // longer key.
    if (!writeDayKey(date, key.data()))
        return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    return key;
}

QString dayKey(const QDateTime &moment, const QTimeZone &zone)
{
    return dayKey(moment.toTimeZone(zone).date());
}

QStringList lastDays(int count, const QDateTime &start, const QTimeZone &zone)
{
    QStringList keys;
    if (count <= 0)
        return keys;
    keys.reserve(count);
    const QDate first = start.toTimeZone(zone).date();
    for (int offset = 0; offset < count; ++offset) {
        // Newest first, stepping by calendar days rather than 24 hours, so a clock change neither
        // repeats nor drops a day.
        const QDate date = first.addDays(-offset);
        if (date.isValid())
            keys.append(dayKey(date));
    }
    return keys;
}

} // namespace ReadingCalendar
