#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace CoreWidgets {

// A wrapping label that never reads its text as markup: titles, authors,
// messages and engine texts come from outside. Named when objectName is given
// (tests and accessibility find it by that name).
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr, const QString &objectName = QString());

// Shows text from outside (a title, a notice) on hover as it is typed: a
// tooltip reads markup by itself. The widget's accessible description is the
// text too, so a screen reader never reads the escaped markup instead.
void setPlainToolTip(QWidget *widget, const QString &text);

} // namespace CoreWidgets
