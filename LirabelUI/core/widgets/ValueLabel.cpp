/*
 * Writes the value as both the label's text and its accessible description.
 */
#include "LirabelUI/core/widgets/ValueLabel.h"

#include <QLabel>

namespace CoreWidgets {

void showValue(QLabel *label, const QString &value)
{
    label->setText(value);
    label->setAccessibleDescription(value);
}

} // namespace CoreWidgets
