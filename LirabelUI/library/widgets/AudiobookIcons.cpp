#include "LirabelUI/library/widgets/AudiobookIcons.h"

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
    return QIcon(QStringLiteral(":/audiobook/%1.svg").arg(name));
}

} // namespace AudiobookIcons
