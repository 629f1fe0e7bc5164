#pragma once

#include "LirabelPlatform/notifications/Notifier.h"

#include <QList>

// A notifier for tests: answers on the next turn of the event loop, keeps
// what it was asked to show, and can be told that no service is there.
class FakeNotifier : public Notifier
{
    Q_OBJECT

public:
    using Notifier::Notifier;

    void setAvailable(bool available) { m_available = available; }
    int availabilityChecks() const { return m_checks; }
    const QList<NotificationContent> &shown() const { return m_shown; }

    void checkAvailable(QObject *context, Answer answer) override;
    void show(const NotificationContent &content, QObject *context, Answer answer) override;

signals:
    void notificationShown(const NotificationContent &content);

private:
    bool m_available = true;
    int m_checks = 0;
    QList<NotificationContent> m_shown;
};
