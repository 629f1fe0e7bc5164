#include "LirabelUI/core/widgets/FocusReturnsToOpener.h"

#include "LirabelUI/core/widgets/ApplicationFilter.h"
#include "LirabelUI/core/widgets/TopWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

// A window over another that takes the keyboard: not a menu, tooltip or
// completer list, which Qt hands back itself, nor the main window.
bool isWindowOverAnother(const QObject *object)
{
    if (!object->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(object);
    if (!widget->isWindow() || !widget->parentWidget())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Dialog || type == Qt::Window || type == Qt::Sheet || type == Qt::Tool;
}

} // namespace

void FocusReturnsToOpener::install()
{
    ApplicationFilter::installOnce<FocusReturnsToOpener>();
}

bool FocusReturnsToOpener::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowDeactivate)
        || !isWindowOverAnother(watched))
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (type == QEvent::WindowDeactivate) {
        // Qt takes the keyboard from a window as it hides, before its hide
        // event: noted here, since the hide event can no longer tell.
        if (window->isHidden())
            m_leaving = window;
        return false;
    }
    // Spontaneous ones are the desktop minimizing and restoring a window.
    if (event->spontaneous())
        return false;
    if (type == QEvent::Show)
        opened(window);
    else
        closed(window);
    return false;
}

void FocusReturnsToOpener::opened(QWidget *window)
{
    // The show event comes before the window takes the keyboard: what has
    // it now is what opened the window.
    QWidget *opener = QApplication::focusWidget();
    if (opener && opener->window() == window)
        opener = nullptr;
    if (!m_openers.contains(window))
        connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_openers.remove(gone); });
    m_openers.insert(window, opener);
}

void FocusReturnsToOpener::closed(QWidget *window)
{
    // A window that closes without the keyboard leaves it where it is.
    const bool hadKeyboard = m_leaving == window;
    m_leaving = nullptr;
    if (!hadKeyboard || QCoreApplication::closingDown())
        return;
    // A list a field of the window had open (a file dialog's completions
    // under the name typed) outlives it; while it shows, Qt hands the
    // keyboard to no window at all.
    for (QWidget *popup = QApplication::activePopupWidget(); popup;) {
        popup->close();
        QWidget *next = QApplication::activePopupWidget();
        popup = next != popup ? next : nullptr;
    }
    const QPointer<QWidget> opener = m_openers.value(window);
    const bool openerUsable = opener && opener->isVisible() && opener->isEnabled();
    QWidget *under = openerUsable ? opener->window() : window->parentWidget()->window();
    if (!under->isVisible())
        return;
    // Another window still open over it keeps the keyboard instead.
    QWidget *top = TopWindow::over(under)->window();
    if (top == under && openerUsable)
        opener->setFocus(Qt::OtherFocusReason);
    top->activateWindow();
}
