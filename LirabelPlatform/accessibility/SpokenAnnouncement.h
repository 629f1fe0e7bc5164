#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Says a result that arrives after the action that asked for it (a
// translation, a confirmation, a failure, a page turned) to whoever listens
// through a screen reader, without moving the keyboard's focus: a
// notification that shows for an instant, which screen readers speak as it
// appears. The notification sits directly in owner's window, so that a
// screen reader says the window around it and nothing of what lies between;
// it draws nothing.
//
// A notification never moves to another window: a screen reader keeps the
// parent it first learnt of an object, and one moved under it leads the
// screen reader round in circles between the two windows. The first
// announcement makes the notification in the owner's window of the time; an
// owner moved to another window since gets a new one there.
//
// Each announcement is a notification of its own, kept a while after it: a
// screen reader asks a notification's name when it gets to it, and one
// renamed by the next announcement meanwhile was read as the next one, the
// first never said.
class SpokenAnnouncement : public QObject
{
    Q_OBJECT
public:
    explicit SpokenAnnouncement(QWidget *owner);
    ~SpokenAnnouncement() override;

    // Speaks text; an empty text says nothing.
    void announce(const QString &text);

    // Speaks a notice that shows from now on (a failure beside the control
    // that failed): said as it appears or changes, not again while it stays;
    // an empty text, the notice gone, says nothing.
    void announceNotice(const QString &text);

    // What was said last.
    QString text() const { return m_text; }

    // The notification a screen reader was given last; none before the first announcement.
    QWidget *notice() const { return m_notices.isEmpty() ? nullptr : m_notices.last().data(); }

    // How many of the last notifications stay for a screen reader that lags behind.
    static constexpr int keptNotices = 8;

private:
    QPointer<QWidget> m_owner;
    QList<QPointer<QWidget>> m_notices; // the oldest first
    QString m_text;
    QString m_shownNotice; // the notice said last, still showing
};
