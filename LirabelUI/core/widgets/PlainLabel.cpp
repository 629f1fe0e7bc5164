#include "LirabelUI/core/widgets/PlainLabel.h"

#include <QLabel>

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

} // namespace CoreWidgets
