/*
 * Watches key presses across the application and turns a plain Return or Enter on a focused,
 * enabled button into a press and release of Space.
 */
#include "LirabelUI/core/widgets/ReturnPressesFocusedButton.h"

#include "LirabelUI/core/widgets/ApplicationFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

void ReturnPressesFocusedButton::install()
{
    ApplicationFilter::installOnce<ReturnPressesFocusedButton>();
}

bool ReturnPressesFocusedButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad's Enter carries KeypadModifier, so that one is let through; with Shift, Ctrl or
    // another modifier the key keeps its usual meaning.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    // Space's own path, so each kind of button (a menu button, a check box)
    // does what it does for Space.
    QPointer<QAbstractButton> target(button);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &press);
    // The press can run code that deletes the button, hence the guarded pointer. A button that is
    // not down has no press to finish.
    if (target && target->isDown()) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(target, &release);
    }
    // Consumes the key, so that a dialog's default button does not act on it as well.
    return true;
}
