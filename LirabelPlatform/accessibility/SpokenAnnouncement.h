#pragma once

#include <QString>
#include <QWidget>

#include <QPointer>

// Says a result that arrives after the action that asked for it (a
// translation, a confirmation, a failure, a page turned) to whoever listens
// through a screen reader, without moving the keyboard's focus: a
// notification that shows for an instant, which screen readers speak as it
// appears. It sits directly in owner's window, so that a screen reader says
// the window around it and nothing of what lies between. It draws nothing.
class SpokenAnnouncement : public QWidget
{
    Q_OBJECT
public:
    explicit SpokenAnnouncement(QWidget *owner);

    // Speaks text; an empty text says nothing.
    void announce(const QString &text);

    // Speaks a notice that shows from now on (a failure beside the control
    // that failed): said as it appears or changes, not again while it stays;
    // an empty text, the notice gone, says nothing.
    void announceNotice(const QString &text);

    // What was said last.
    QString text() const { return m_text; }

private:
    QPointer<QWidget> m_owner;
    QString m_text;
    QString m_notice;
};
