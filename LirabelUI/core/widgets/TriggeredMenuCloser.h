#pragma once

#include <QObject>

class QAction;

// A menu closes once one of its entries is chosen, however it was chosen.
// A click or Return closes it already; an assistive tool's "Press" on an
// entry triggers the entry alone and left the menu open over the window.
class TriggeredMenuCloser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows every menu of the application from now on; once per process.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void entryTriggered(QAction *entry);
};
