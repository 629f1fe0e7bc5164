#include "LirabelUI/stats/ReadingStatsWriter.h"

#include "LirabelUI/stats/ReadingStatsFile.h"

#include <QMutexLocker>

ReadingStatsWriter::ReadingStatsWriter(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
{
    m_pool.setMaxThreadCount(1);
}

ReadingStatsWriter::~ReadingStatsWriter()
{
    m_pool.waitForDone();
}

void ReadingStatsWriter::submit(ReadingStatsSnapshot contents)
{
    QMutexLocker lock(&m_mutex);
    m_next = std::move(contents);
    if (m_draining)
        return;
    m_draining = true;
    m_pool.start([this] { drain(); });
}

void ReadingStatsWriter::waitForIdle()
{
    m_pool.waitForDone();
}

void ReadingStatsWriter::drain()
{
    for (;;) {
        std::optional<ReadingStatsSnapshot> contents;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_next) {
                m_draining = false;
                return;
            }
            contents.swap(m_next);
        }
        QString error;
        const bool ok = ReadingStatsFile::write(m_path, *contents, &error);
        // Queued to the GUI thread; dropped if the writer is gone by then
        // (the destructor waits for this loop, so `this` is still alive here).
        QMetaObject::invokeMethod(
            this, [this, ok, error] { emit written(ok, error); }, Qt::QueuedConnection);
    }
}
