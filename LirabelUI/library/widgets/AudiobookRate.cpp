/*
 * Keeps the audiobook speed in one QSettings entry and checks it whenever it is read.
 */
#include "LirabelUI/library/widgets/AudiobookRate.h"

#include <QSettings>

#include <cmath>

namespace AudiobookRate {

double stored(const QSettings &defaults)
{
    bool ok = false;
    const double value = defaults.value(QLatin1String(key), 1.0).toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : 1.0;
}

bool store(QSettings &defaults, double rate)
{
    defaults.setValue(QLatin1String(key), rate);
    // Writes now, so that status() covers this write.
    defaults.sync();
    return defaults.status() == QSettings::NoError;
}

} // namespace AudiobookRate
