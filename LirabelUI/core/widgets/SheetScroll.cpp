#include "LirabelUI/core/widgets/SheetScroll.h"

#include <QScrollArea>

namespace SheetScroll {

QScrollArea *make(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A focus stop with no name and no ring: a screen reader said nothing there.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

} // namespace SheetScroll
