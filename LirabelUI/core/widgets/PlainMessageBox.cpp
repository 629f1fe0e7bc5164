#include "LirabelUI/core/widgets/PlainMessageBox.h"

#include <QLabel>
#include <QMessageBox>

namespace CoreWidgets {

void setPlainInformativeText(QMessageBox *box, const QString &text)
{
    box->setInformativeText(text);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        // Left to itself the box wraps a sentence every three words.
        informative->setMinimumWidth(320);
    }
}

} // namespace CoreWidgets
