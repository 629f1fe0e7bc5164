#pragma once

#include <QString>

class QLabel;

namespace CoreWidgets {

// Shows a value in a label that is named for what it measures ("Temps
// écoulé"): a screen reader reads the name, and the value as its description,
// since a named label no longer speaks its text.
void showValue(QLabel *label, const QString &value);

} // namespace CoreWidgets
