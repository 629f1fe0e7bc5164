#pragma once

#include "LirabelPlatform/notifications/Notifier.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimeZone>

#include <functional>
#include <optional>

class QTimer;

// Pending notifications of this process, each under an identifier: the
// desktop's notification service shows notifications but keeps no
// schedule, so the schedule lives here while the application runs and is
// armed again from the stored settings at each start. One per process.
// Lives on the GUI thread.
class NotificationScheduler : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Every day at hour:minute wall-clock time, except on skipDate.
    struct DailyRequest {
        NotificationContent content;
        int hour = 0;
        int minute = 0;
        std::optional<QDate> skipDate;
        bool operator==(const DailyRequest &) const = default;
    };

    // The longest wait between two looks at the clock, so a delivery is
    // late by at most this much after the computer slept or the clock moved.
    static constexpr int maximumWaitMs = 60'000;

    explicit NotificationScheduler(
        Notifier *notifier, Clock now = [] { return QDateTime::currentDateTime(); },
        QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);
    ~NotificationScheduler() override;

    // The moment a wall clock in zone shows time on date: the first of two
    // when clocks go back, the first existing minute after a time that
    // clocks skip when they go forward; invalid when there is none.
    static QDateTime wallClockMoment(QDate date, QTime time, const QTimeZone &zone);

    QDateTime now() const { return m_now(); }
    QTimeZone timeZone() const { return m_zone; }

    // Replaces whatever is pending under identifier.
    void add(const QString &identifier, const DailyRequest &request);
    // Removes the request under identifier, if any.
    void remove(const QString &identifier);

    std::optional<DailyRequest> pending(const QString &identifier) const;
    // When the request under identifier is next shown, if it is pending.
    std::optional<QDateTime> nextDelivery(const QString &identifier) const;

    // Shows every request that is due and moves it to its next day; the
    // timer calls it, tests may too.
    void deliverDue();

signals:
    // A request was handed to the notification service (ok: it took it).
    void delivered(const QString &identifier, bool ok);

private:
    struct Entry {
        DailyRequest request;
        QDateTime due;
    };

    // The first hour:minute strictly after the moment, skipDate passed over.
    QDateTime nextOccurrence(const DailyRequest &request, const QDateTime &after) const;
    void arm();

    Notifier *m_notifier;
    Clock m_now;
    QTimeZone m_zone;
    QHash<QString, Entry> m_entries;
    QTimer *m_timer;
};
