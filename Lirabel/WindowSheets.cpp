/*
 * Watches the key presses of the whole application and works out, from the parent chains, which
 * windows stand over the main one. The depth found for a window decides both whether a quit key
 * pressed in it becomes quitRequested() and its turn in closeAll(), deepest first. Nothing is
 * recorded when a window opens: each question is answered from the widgets as they are at that
 * moment.
 */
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
    // A sheet parented to the main window gives 1, an alert parented to that sheet gives 2. A
    // chain that ends without meeting m_window leaves the loop and gives 0.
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
    // Closing one sheet may close or delete others: each is looked at again.
    QList<QPointer<QWidget>> sheets;
    for (QWidget *sheet : open())
        sheets.append(sheet);
    for (const QPointer<QWidget> &sheet : sheets) {
        if (!sheet || !sheet->isVisible())
            continue;
        if (!sheet->close())
            sheet->hide();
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
    // The key press stops here, so the focused widget does not act on it as well.
    return true;
}
