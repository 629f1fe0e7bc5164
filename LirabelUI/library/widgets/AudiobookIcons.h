#pragma once

#include <QIcon>
#include <QString>

// The audiobook screen's symbols, bundled so that they show on every desktop.
namespace AudiobookIcons {

// The bundled icon "name" (e.g. "play-circle").
QIcon icon(const QString &name);

} // namespace AudiobookIcons
