#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What one desktop notification says.
struct NotificationContent {
    QString title;
    QString body;
    bool operator==(const NotificationContent &) const = default;
};

// Shows desktop notifications. Answers come back asynchronously on the GUI
// thread, and only while their context object is alive.
class Notifier : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(bool)>;

    using QObject::QObject;

    // Whether notifications can be shown at all (a notification service is
    // there to show them).
    virtual void checkAvailable(QObject *context, Answer answer) = 0;

    // Shows one notification; the answer tells whether the service took it.
    virtual void show(const NotificationContent &content, QObject *context, Answer answer) = 0;
};
