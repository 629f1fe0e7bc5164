/*
 * Sets up widgets so that text from outside shows literally, whether in a label or a tooltip.
 */
#include "LirabelUI/core/widgets/PlainLabel.h"

#include <QLabel>
#include <QTextDocument>

namespace CoreWidgets {

QLabel *plainLabel(const QString &text, QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    // Escaped only when Qt would take it for markup; other text stays plain, without a conversion
    // to HTML.
    widget->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
    widget->setAccessibleDescription(text);
}

} // namespace CoreWidgets
