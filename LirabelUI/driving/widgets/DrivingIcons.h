#pragma once

#include <QIcon>
#include <QString>

// The car screen's symbols, bundled (white on the dark screen, so never
// taken from the desktop theme).
namespace DrivingIcons {

// ":/driving/<name>.svg" as an icon.
QIcon icon(const QString &name);

} // namespace DrivingIcons
