/*
 * Turns symbol names into icons from a resource that is registered once, on first use.
 */
#include "LirabelUI/driving/widgets/DrivingIcons.h"

// Q_INIT_RESOURCE does not work inside a namespace, hence this global function.
static void initDrivingIcons()
{
    Q_INIT_RESOURCE(drivingicons);
}

namespace DrivingIcons {

QIcon icon(const QString &name)
{
    static const bool registered = (initDrivingIcons(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/driving/%1.svg").arg(name));
}

} // namespace DrivingIcons
