/*
 * Hides a sheet while a dialog covers it and brings it back, focus included, when the dialog
 * finishes. A property on the sheet marks the time between.
 */
#include "LirabelUI/core/widgets/SheetAside.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

const char *const asideProperty = "lirabelSheetAside";

} // namespace

namespace SheetAside {

void whileOpen(QWidget *sheet, QDialog *over)
{
    if (!sheet->isVisible() || !over->isVisible())
        return;
    // The sheet's own keyboard place, which it keeps while hidden.
    const QPointer<QWidget> keys = sheet->focusWidget();
    // Set before hiding and cleared after showing, so code that runs during either can ask
    // isAside() and get true.
    sheet->setProperty(asideProperty, true);
    sheet->hide();
    over->activateWindow();
    // The sheet is the connection's context: if it is destroyed first, the lambda does not run.
    QObject::connect(
        over, &QDialog::finished, sheet,
        [sheet, keys] {
            sheet->show();
            sheet->setProperty(asideProperty, false);
            // Checked after show(), since a control in a hidden sheet is not visible.
            if (keys && keys->isVisible() && keys->isEnabled())
                keys->setFocus(Qt::OtherFocusReason);
            sheet->raise();
            sheet->activateWindow();
        },
        Qt::SingleShotConnection);
}

bool isAside(const QWidget *window)
{
    return window->property(asideProperty).toBool();
}

} // namespace SheetAside
