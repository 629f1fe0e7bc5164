#include "LirabelUI/core/StoreNotices.h"

#include <QMetaObject>

namespace {
// Guards the receiver's address: a worker may post while the receiver goes away.
QMutex receiverMutex;
StoreNotices *receiver = nullptr;
} // namespace

StoreNotices::StoreNotices(QObject *parent)
    : QObject(parent)
{
    const QMutexLocker lock(&receiverMutex);
    receiver = this;
}

StoreNotices::~StoreNotices()
{
    const QMutexLocker lock(&receiverMutex);
    if (receiver == this)
        receiver = nullptr;
}

void StoreNotices::post(const QString &notice)
{
    const QMutexLocker lock(&receiverMutex);
    if (receiver)
        receiver->append(notice);
}

void StoreNotices::append(const QString &notice)
{
    {
        const QMutexLocker lock(&m_mutex);
        // A position saved at every page turn must not raise the same alert
        // at every page turn: once told is enough.
        if (m_told.contains(notice))
            return;
        m_told.insert(notice);
        m_waiting.append(notice);
    }
    // Queued, so the signal reaches the window on its own thread whoever posted.
    QMetaObject::invokeMethod(this, &StoreNotices::posted, Qt::QueuedConnection);
}

QStringList StoreNotices::take()
{
    const QMutexLocker lock(&m_mutex);
    return std::exchange(m_waiting, {});
}
