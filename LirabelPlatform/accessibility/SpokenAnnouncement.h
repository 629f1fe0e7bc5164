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

    // What was said last.
    QString text() const { return m_text; }

private:
    QPointer<QWidget> m_owner;
    QString m_text;
};
