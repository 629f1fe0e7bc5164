#include "LirabelUI/stats/ReadingCalendar.h"

namespace ReadingCalendar {
namespace {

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

QString dayKey(QDate date)
{
    if (!date.isValid())
        return QStringLiteral("0000-00-00");
    const int year = date.year();
    if (year < 0 || year > 9999)
        return QString::asprintf("%04d-%02d-%02d", year, date.month(), date.day());
    // Built digit by digit: the streak formats hundreds of keys per repaint.
    QString key(10, u'-');
    QChar *out = key.data();
    putDigits(out, year, 4);
    putDigits(out + 5, date.month(), 2);
    putDigits(out + 8, date.day(), 2);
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
        const QDate date = first.addDays(-offset);
        if (date.isValid())
            keys.append(dayKey(date));
    }
    return keys;
}

} // namespace ReadingCalendar
