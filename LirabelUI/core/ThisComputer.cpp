/*
 * Gives this computer a lasting name in its settings and tells by it which server records it wrote
 * itself. keptIn() makes the name once and reads it back on later runs; wrote() compares a record
 * with that name, then with the former host name up to the moment of naming.
 */
#include "LirabelUI/core/ThisComputer.h"

#include "LirabelUI/core/ServerPlace.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>

namespace {
const QString nameKey = QStringLiteral("lirabel.computer.name");
const QString formerNameKey = QStringLiteral("lirabel.computer.formerName");
const QString namedAtKey = QStringLiteral("lirabel.computer.namedAt");

QString textAt(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    // A value with an unquoted comma comes back from an INI file as a list: it counts as missing.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

QString ThisComputer::hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

ThisComputer ThisComputer::host()
{
    return { hostName(), ServerTimeLine::Clocks::system(), nullptr, std::nullopt };
}

ThisComputer ThisComputer::keptIn(
    QSettings &settings, const QString &host, const std::optional<QString> &formerHostName)
{
    ThisComputer computer = ThisComputer::host();
    computer.deviceName = textAt(settings, nameKey);
    if (computer.deviceName.isEmpty()) {
        // Four hex digits padded with zeros, one of 65536 values: 0x2a gives "002a".
        const QString own
            = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(0x10000), 4, 16, QLatin1Char('0'));
        computer.deviceName = host + QStringLiteral(" \u00b7 ") + own;
        settings.setValue(nameKey, computer.deviceName);
        // Kept only at the moment of naming: later calls find the device name and skip this, so
        // the date never moves.
        if (formerHostName && !formerHostName->isEmpty()) {
            settings.setValue(formerNameKey, *formerHostName);
            settings.setValue(namedAtKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        }
        // A file that takes nothing was told of when the settings were
        // read (SettingsFileCheck): the name then holds for this run.
        settings.sync();
    }
    const QString former = textAt(settings, formerNameKey);
    const QDateTime until = QDateTime::fromString(textAt(settings, namedAtKey), Qt::ISODateWithMs);
    // Both halves or none: without a date that parses there is no limit to hold a record against.
    if (!former.isEmpty() && until.isValid())
        computer.formerName = FormerName { former, until.toUTC() };
    return computer;
}

bool ThisComputer::wrote(const ServerPlace &record) const
{
    return record.device == deviceName || wroteBeforeItsName(record);
}

bool ThisComputer::wroteBeforeItsName(const ServerPlace &record) const
{
    // A record under the host name read since is another computer's of that
    // name that has no name of its own yet.
    return formerName && record.device == formerName->name && record.location.updatedAt <= formerName->until;
}
