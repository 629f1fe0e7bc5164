#pragma once

#include <QString>

class QMessageBox;

namespace CoreWidgets {

// Sets the alert's informative text as plain text, in a readable width. QMessageBox makes that
// label on first use with automatic format, whatever setTextFormat said
// before, so file names and messages from outside could read as markup.
void setPlainInformativeText(QMessageBox *box, const QString &text);

} // namespace CoreWidgets
