#include "LirabelUI/library/widgets/AudiobookIcons.h"

#include "LirabelUI/core/widgets/PaletteIcon.h"

#include <QFile>
#include <QHash>
#include <QtGlobal>

static void initAudiobookIcons()
{
    Q_INIT_RESOURCE(audiobookicons);
}

namespace {

// The plain symbols are drawn in one dark ink, which vanished on a dark
// palette; the coloured ones (play, the flame) keep their colours.
QIcon load(const QString &name)
{
    const QString path = QStringLiteral(":/audiobook/%1.svg").arg(name);
    const QIcon bundled(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("#3d3d3d"))
        return PaletteIcon::following(bundled);
    return bundled;
}

} // namespace

namespace AudiobookIcons {

QIcon icon(const QString &name)
{
    static const bool registered = (initAudiobookIcons(), true);
    Q_UNUSED(registered);
    // One icon per name for the whole process: its rendered sizes are kept, so
    // a screen opened again does not draw its SVGs again. GUI thread only.
    static QHash<QString, QIcon> icons;
    auto found = icons.find(name);
    if (found == icons.end())
        found = icons.insert(name, load(name));
    return *found;
}

} // namespace AudiobookIcons
