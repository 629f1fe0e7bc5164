#include "LirabelUI/core/widgets/ScreenFit.h"

#include <QScreen>
#include <QWidget>

namespace ScreenFit {

QSize within(const QWidget *window, QSize wanted)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return wanted;
    // Room for a title bar and borders the window manager adds.
    const QSize room = screen->availableSize() - QSize(16, 48);
    return wanted.boundedTo(room.expandedTo(QSize(320, 240)));
}

void setMinimumSize(QWidget *window, QSize wanted)
{
    window->setMinimumSize(within(window, wanted));
}

void resize(QWidget *window, QSize wanted)
{
    window->resize(within(window, wanted));
}

} // namespace ScreenFit
