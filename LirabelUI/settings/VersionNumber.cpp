/*
 * Splits dotted versions into numbers and compares them position by position, so 1.10 is newer
 * than 1.9, while 1.2 and 1.2.0 are equal.
 */
#include "LirabelUI/settings/VersionNumber.h"

#include <QRegularExpression>

namespace VersionNumber {

QList<qint64> components(const QString &version)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> numbers;
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        // toLongLong() clears ok on overflow, so an oversized piece becomes 0. A piece with other
        // characters does too: "1.3-beta.2" gives 1, 0, 2.
        const qint64 value = integer.match(piece).hasMatch() ? piece.toLongLong(&ok) : 0;
        numbers << (ok ? value : 0);
    }
    return numbers;
}

bool isNewer(const QString &newer, const QString &older)
{
    const QList<qint64> a = components(newer);
    const QList<qint64> b = components(older);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 left = i < a.size() ? a.at(i) : 0;
        const qint64 right = i < b.size() ? b.at(i) : 0;
        if (left != right)
            return left > right;
    }
    return false;
}

} // namespace VersionNumber
