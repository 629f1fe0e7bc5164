#include "Lirabel/WindowSheets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

WindowSheets::WindowSheets(QWidget *window, const QList<QKeySequence> &quitKeys)
    : QObject(window)
    , m_window(window)
    , m_quitKeys(quitKeys)
{
    qApp->installEventFilter(this);
}

int WindowSheets::depthOver(const QWidget *widget) const
{
    int depth = 0;
    for (const QWidget *top = widget ? widget->window() : nullptr; top;
         top = top->parentWidget() ? top->parentWidget()->window() : nullptr) {
        if (top == m_window)
            return depth;
        ++depth;
    }
    return 0;
}

QList<QWidget *> WindowSheets::open() const
{
    QList<std::pair<int, QWidget *>> found;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *candidate : windows) {
        if (!candidate->isVisible())
            continue;
        if (const int depth = depthOver(candidate); depth > 0)
            found.append({ depth, candidate });
    }
    std::stable_sort(
        found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QWidget *> sheets;
    for (const auto &[depth, sheet] : found)
        sheets.append(sheet);
    return sheets;
}

void WindowSheets::closeAll()
{
    // Closing one sheet may close or delete others, or bring back the one
    // that stepped aside under it: the open ones are looked at again after
    // each, the top first, each tried once.
    QList<QPointer<QWidget>> tried;
    for (;;) {
        QWidget *top = nullptr;
        for (QWidget *sheet : open()) {
            if (!tried.contains(sheet)) {
                top = sheet;
                break;
            }
        }
        if (!top)
            return;
        tried.append(top);
        if (!top->close())
            top->hide();
    }
}

bool WindowSheets::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    if (!m_quitKeys.contains(pressed))
        return false;
    // Over the window itself its menu's shortcut takes the keys.
    if (depthOver(static_cast<QWidget *>(watched)) == 0)
        return false;
    emit quitRequested();
    return true;
}
