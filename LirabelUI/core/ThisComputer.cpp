#include "LirabelUI/core/ThisComputer.h"

#include <QSysInfo>

QString ThisComputer::hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

ThisComputer ThisComputer::host()
{
    return { hostName(), ServerTimeLine::Clocks::system(), nullptr };
}
