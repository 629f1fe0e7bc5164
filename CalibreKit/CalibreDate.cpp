/*
 * Turns the server's date text into a UTC instant and writes it back to JSON. Reading keeps the
 * original text beside the parsed instant, and writing uses only that text, so a date that could
 * not be parsed still survives a round trip. Unreadable text gives no instant; only a wrong JSON
 * type throws.
 */
#include "CalibreKit/CalibreDate.h"

#include "CalibreKit/WireDecodingError.h"
#include "LirabelLocalization/L10n.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace CalibreKit {

std::optional<QDateTime> CalibreDate::parse(const QString &text)
{
    // A year below 1000 reads as no date (calibre writes 0101 for "unknown").
    const QStringList pieces = text.split(u'-', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        bool isInteger = false;
        const qint64 first = pieces.front().toLongLong(&isInteger);
        if (isInteger && first < 1000)
            return std::nullopt;
    }
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?"
                           "(Z|[+-]\\d{2}:\\d{2})")),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    // Keeps three digits, padded on the right: ".5" gives 500 and ".123456" gives 123.
    if (match.hasCaptured(7))
        milliseconds = match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     milliseconds);
    // The pattern only counts digits, so month 13 or hour 25 is refused here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != u"Z") {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+05:30" gives 19800 and "-03:00" gives -10800.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.front() == u'-' ? -1 : 1);
    }
    const QDateTime local(day, time, QTimeZone(offsetSeconds));
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

CalibreDate CalibreDate::fromJson(const QJsonValue &value)
{
    // A missing field reads like an explicit null.
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isString())
        throw WireDecodingError(L10n::string(QStringLiteral("date : texte ou null attendu")));
    const QString text = value.toString();
    return CalibreDate{parse(text), text};
}

QJsonValue CalibreDate::toJson() const
{
    if (raw)
        return QJsonValue(*raw);
    return QJsonValue(QJsonValue::Null);
}

} // namespace CalibreKit
