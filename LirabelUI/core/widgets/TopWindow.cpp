/*
 * Finds the active modal window above a widget's window and raises that one instead.
 */
#include "LirabelUI/core/widgets/TopWindow.h"

#include <QApplication>
#include <QWidget>

namespace TopWindow {

QWidget *over(QWidget *widget)
{
    QWidget *window = widget->window();
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->isVisible())
        return widget;
    // Climbs from the modal through its parents; one that belongs to another window never meets
    // this window, and the widget itself is returned.
    for (QWidget *step = modal; step; step = step->parentWidget()) {
        if (step == window)
            return modal;
    }
    return widget;
}

void bringForward(QWidget *widget)
{
    QWidget *top = over(widget)->window();
    top->raise();
    top->activateWindow();
}

} // namespace TopWindow
