/*
 * Connects to each menu as it is shown, and closes the open popups if the menu is still visible
 * when one of its entries is triggered.
 */
#include "LirabelUI/core/widgets/TriggeredMenuCloser.h"

#include "LirabelUI/core/widgets/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>

void TriggeredMenuCloser::install()
{
    ApplicationFilter::installOnce<TriggeredMenuCloser>();
}

bool TriggeredMenuCloser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // A menu may be shown many times; the unique connection keeps one slot call per trigger.
        if (auto *menu = qobject_cast<QMenu *>(watched))
            connect(
                menu, &QMenu::triggered, this, &TriggeredMenuCloser::entryTriggered, Qt::UniqueConnection);
    }
    return false;
}

void TriggeredMenuCloser::entryTriggered(QAction *)
{
    auto *menu = qobject_cast<QMenu *>(sender());
    if (!menu || !menu->isVisible())
        return;
    // The open popups are this menu and those it was opened from.
    for (int open = 0; open < 8; ++open) {
        // Closes the topmost popup each time round. The limit of 8 ends the loop even if a popup
        // refuses to close.
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    if (menu->isVisible())
        menu->hide();
}
