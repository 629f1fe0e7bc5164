#include "LirabelUI/library/widgets/AudiobookIcons.h"

#include <QHash>
#include <QtGlobal>

static void initAudiobookIcons()
{
    Q_INIT_RESOURCE(audiobookicons);
}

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
        found = icons.insert(name, QIcon(QStringLiteral(":/audiobook/%1.svg").arg(name)));
    return *found;
}

} // namespace AudiobookIcons
