#include "LirabelUI/core/widgets/MenuOpensOnCurrentEntry.h"

#include "LirabelUI/core/widgets/ApplicationFilter.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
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
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_pointing = true;
        break;
    case QEvent::KeyPress:
        m_pointing = false;
        break;
    case QEvent::Show:
        if (auto *menu = qobject_cast<QMenu *>(watched); menu && !m_pointing)
            opened(menu);
        break;
    case QEvent::FocusIn:
        // The menu's window took the keys: the window under it has been
        // told active again by then, which a screen reader reads out when
        // it comes after the entry.
        if (m_opening && watched->isWindowType() && m_opening->windowHandle() == watched)
            openOnEntry();
        break;
    default:
        break;
    }
    return false;
}

void MenuOpensOnCurrentEntry::opened(QMenu *menu)
{
    m_opening = menu;
    if (menu->windowHandle() && menu->windowHandle() == QGuiApplication::focusWindow())
        openOnEntry();
}

void MenuOpensOnCurrentEntry::openOnEntry()
{
    // After Qt has told assistive tools the menu opened; an entry the keys
    // reached meanwhile stays.
    QTimer::singleShot(0, m_opening, [menu = m_opening] {
        if (!menu || !menu->isVisible() || menu->activeAction())
            return;
        if (QAction *entry = entryToOpenOn(menu))
            menu->setActiveAction(entry);
    });
    m_opening = nullptr;
}
