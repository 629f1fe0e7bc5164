/*
 * Restyles labels in place and returns the same pointer, so calls can be nested.
 */
#include "LirabelUI/library/widgets/LibraryWidgetKit.h"

#include <QLabel>

namespace LibraryWidgetKit {

QLabel *secondary(QLabel *label, qreal scale)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    QFont font = label->font();
    // Scales the size the label has now: 10 pt becomes 9 pt at 0.9, and a second call scales
    // again.
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

QLabel *emphasized(QLabel *label, qreal scale)
{
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

} // namespace LibraryWidgetKit
