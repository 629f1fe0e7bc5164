#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;

// A menu opened by the keys or an assistive tool's "Press" opens on its
// ticked entry, else on its first: a screen reader says where the keys are
// (a menu opened on nothing says nothing, and Down then skips its ticked
// entry). A menu opened with the mouse opens as Qt opens it, on nothing.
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
    void opened(QMenu *menu);
    void openOnEntry();

    // The last press came from the mouse, not the keyboard.
    bool m_pointing = false;
    // The menu shown whose window has not taken the keys yet.
    QPointer<QMenu> m_opening;
};
