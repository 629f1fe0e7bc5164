#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;

// A menu opens on its ticked entry, else on its first, as a list opens on
// its current item: a screen reader says where the keys are. Opened on
// nothing (Qt opens a button's menu so, however it is opened) a menu said
// nothing, and Down skipped past its ticked entry.
class MenuOpensOnCurrentEntry : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows every menu of the application from now on; once per process.
    static void install();

    // The entry a menu opens on: the first ticked one that can be chosen,
    // else the first that can; none when none can.
    static QAction *entryToOpenOn(const QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openOnEntry();

    // The menu shown whose window has not taken the keys yet.
    QPointer<QMenu> m_opening;
};
