#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// A window opened over another (a sheet, an alert, the reader, car mode)
// gives the keyboard back, when it closes, to the control that had it when
// it opened, in the window under it; or to that window when the control is
// gone. Done here rather than left to the window manager, which may hand
// the keyboard to nothing (none running, or one that does not do it).
// A window that closes without having the keyboard takes it from no one.
class FocusReturnsToOpener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows every window of the application from now on; once per process.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void opened(QWidget *window);
    void closed(QWidget *window);

    QHash<const QObject *, QPointer<QWidget>> m_openers;
    // The window hiding that had the keyboard until then.
    QPointer<QWidget> m_leaving;
};
