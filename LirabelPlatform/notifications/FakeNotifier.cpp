/*
 * Answers each request with the availability flag as it stood at the call, through a queued
 * invocation on context; show first keeps and signals the content, but only while the flag is set.
 */
#include "LirabelPlatform/notifications/FakeNotifier.h"

void FakeNotifier::checkAvailable(QObject *context, Answer answer)
{
    ++m_checks;
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), available = m_available] { answer(available); },
        Qt::QueuedConnection);
}

void FakeNotifier::show(const NotificationContent &content, QObject *context, Answer answer)
{
    if (m_available) {
        m_shown.append(content);
        emit notificationShown(content);
    }
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), available = m_available] { answer(available); },
        Qt::QueuedConnection);
}
