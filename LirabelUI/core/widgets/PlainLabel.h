#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace CoreWidgets {

// A wrapping label that never reads its text as markup: titles, authors,
// messages and engine texts come from outside. Named when objectName is given
// (tests and accessibility find it by that name).
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr, const QString &objectName = QString());

} // namespace CoreWidgets
