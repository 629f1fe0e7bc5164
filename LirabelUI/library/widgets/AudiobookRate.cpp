#include "LirabelUI/library/widgets/AudiobookRate.h"

#include "LirabelLocalization/L10n.h"

#include <QSettings>

#include <cmath>

namespace AudiobookRate {

const QList<double> &options()
{
    static const QList<double> values { 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
    return values;
}

double stored(const QSettings &defaults)
{
    bool ok = false;
    const double value = defaults.value(QLatin1String(key), 1.0).toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : 1.0;
}

bool store(QSettings &defaults, double rate)
{
    defaults.setValue(QLatin1String(key), rate);
    defaults.sync();
    return defaults.status() == QSettings::NoError;
}

QString label(double rate)
{
    return label(rate, L10n::locale());
}

QString label(double rate, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = plain.toString(rate, 'f', 2);
    const QString point = plain.decimalPoint();
    if (number.contains(point)) {
        while (number.endsWith(plain.zeroDigit()))
            number.chop(plain.zeroDigit().size());
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QChar(0x00D7);
}

} // namespace AudiobookRate
