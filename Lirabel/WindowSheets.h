#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QWidget;

// The windows opened over the main window (sheets, alerts, the reader and
// the player) as quitting sees them. A sheet blocks the main window's own
// quit shortcut and close: the quit keys pressed in any of them ask to quit,
// and closing them from the top lets each write what it keeps (reading and
// listening positions) as when the user closes it.
class WindowSheets : public QObject
{
    Q_OBJECT

public:
    // quitKeys: the window's own quit shortcuts, honoured in the sheets too.
    WindowSheets(QWidget *window, const QList<QKeySequence> &quitKeys);

    // The visible windows over the window, those opened over others first.
    QList<QWidget *> open() const;
    // Closes them from the top; one that refuses (the welcome) is hidden.
    void closeAll();

signals:
    // The quit keys were pressed in one of them.
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How many parents lie between widget's window and the window; 0 when
    // it is the window itself or not over it.
    int depthOver(const QWidget *widget) const;

    QWidget *m_window;
    QList<QKeySequence> m_quitKeys;
};
