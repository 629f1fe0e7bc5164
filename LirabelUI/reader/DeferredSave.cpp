#include "LirabelUI/reader/DeferredSave.h"

DeferredSave::DeferredSave(std::function<void()> save, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent)
    , m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_save(); });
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
