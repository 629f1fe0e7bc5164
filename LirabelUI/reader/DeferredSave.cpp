#include "LirabelUI/reader/DeferredSave.h"

#include "LirabelUI/core/PendingWrites.h"

DeferredSave::DeferredSave(std::function<void()> save, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent)
    , m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_save(); });
    // A session ending may end the process before any quit: a save still
    // waiting goes out when asked.
    connect(PendingWrites::instance(), &PendingWrites::flushRequested, this, &DeferredSave::flush);
}

void DeferredSave::request()
{
    m_timer.start();
}

void DeferredSave::flush()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_save();
}
