#include "LirabelUI/core/widgets/MenuOpensOnCurrentEntry.h"

#include "LirabelUI/core/widgets/ApplicationFilter.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

void MenuOpensOnCurrentEntry::install()
{
    ApplicationFilter::installOnce<MenuOpensOnCurrentEntry>();
}

QAction *MenuOpensOnCurrentEntry::entryToOpenOn(const QMenu *menu)
{
    QAction *first = nullptr;
    for (QAction *entry : menu->actions()) {
        if (entry->isSeparator() || !entry->isVisible() || !entry->isEnabled())
            continue;
        if (entry->isChecked())
            return entry;
        if (!first)
            first = entry;
    }
    return first;
}

bool MenuOpensOnCurrentEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            m_opening = menu;
            if (menu->windowHandle() && menu->windowHandle() == QGuiApplication::focusWindow())
                openOnEntry();
        }
    } else if (event->type() == QEvent::FocusIn && m_opening && watched->isWindowType()
        && m_opening->windowHandle() == watched) {
        // The menu's window took the keys. The window under it is told
        // active again by then, which a screen reader reads out when that
        // comes after the entry.
        openOnEntry();
    }
    return false;
}

void MenuOpensOnCurrentEntry::openOnEntry()
{
    // After Qt has told assistive tools the menu opened; an entry the keys
    // or the mouse reached meanwhile stays.
    QTimer::singleShot(0, m_opening, [menu = m_opening] {
        if (!menu || !menu->isVisible() || menu->activeAction())
            return;
        if (QAction *entry = entryToOpenOn(menu))
            menu->setActiveAction(entry);
    });
    m_opening = nullptr;
}
