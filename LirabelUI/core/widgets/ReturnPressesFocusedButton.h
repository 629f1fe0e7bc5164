#pragma once

#include <QObject>

// Return and Enter act on the focused button as Space does, in every window:
// a dialog's default button answers them only when no button has the focus,
// and tool buttons, which Qt leaves deaf to them, answer them too.
class ReturnPressesFocusedButton : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Filters the application's key presses from now on; once per process.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
