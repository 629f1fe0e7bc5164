#include "LirabelUI/core/widgets/CheckBoxEdge.h"

#include "LirabelUI/core/widgets/SecondaryTextContrast.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace {

constexpr double wanted = 3.1; // 3:1, with room for rounding

} // namespace

void CheckBoxEdge::install()
{
    if (qobject_cast<CheckBoxEdge *>(QApplication::style()))
        return;
    // A base of its own, by name: the application deletes the style it replaces.
    QApplication::setStyle(new CheckBoxEdge(QApplication::style()->name()));
}

QColor CheckBoxEdge::edge(const QPalette &palette)
{
    QColor ink = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    for (int alpha = 96; alpha < 255; alpha += 8) {
        ink.setAlpha(alpha);
        if (SecondaryTextContrast::contrast(ink, window) >= wanted)
            return ink;
    }
    ink.setAlpha(255);
    return ink;
}

void CheckBoxEdge::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The keyboard's focus keeps the style's own edge, in the highlight.
    if (element != PE_IndicatorCheckBox
        || (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange)))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge(option->palette), 1));
    painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}
