/*
 * Passes PCM from a writer that appends samples to a player that finds the stream by its address
 * and blocks in read until bytes, the end or a cancellation arrive. A process-wide table maps
 * addresses to weak pointers, so being listed there keeps no stream alive. Each stream's mutex
 * guards its data, read offset and both flags, and waiting readers are woken after it is released.
 */
#include "LirabelPlatform/audio/PcmStream.h"

#include <QHash>

#include <atomic>
#include <cstring>

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<PcmStream>> streams;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

PcmStream::PcmStream(int sampleRate)
    : m_sampleRate(sampleRate)
{
}

std::shared_ptr<PcmStream> PcmStream::create(int sampleRate)
{
    static std::atomic<quint64> counter{0};
    auto stream = std::make_shared<PcmStream>(sampleRate);
    stream->m_url = QStringLiteral("lirabelpcm://%1").arg(++counter);
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Dead entries are dropped only here, so the table shrinks when the next stream is made, not
    // when one dies.
    for (auto it = r.streams.begin(); it != r.streams.end();) {
        if (it->expired())
            it = r.streams.erase(it);
        else
            ++it;
    }
    r.streams.insert(stream->m_url, stream);
    return stream;
}

std::shared_ptr<PcmStream> PcmStream::lookup(const QString &url)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.streams.value(url).lock();
}

void PcmStream::append(const int16_t *samples, int count)
{
    if (count <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_cancelled)
            return;
        m_data.append(reinterpret_cast<const char *>(samples), qsizetype(count) * qsizetype(sizeof(int16_t)));
    }
    m_changed.notify_all();
}

void PcmStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

void PcmStream::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_changed.notify_all();
}

int64_t PcmStream::read(char *buffer, uint64_t maxBytes)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_cancelled || m_finished || m_readOffset < m_data.size(); });
    // Cancelling discards what is still buffered, while finishing does not: with 10 bytes left and
    // room for them, a finished stream gives 10, then 0; a cancelled one gives 0 at once.
    if (m_cancelled)
        return 0;
    const qsizetype available = m_data.size() - m_readOffset;
    const qsizetype count = std::min<qsizetype>(available, qsizetype(std::min<uint64_t>(maxBytes, 1 << 20)));
    if (count <= 0)
        return 0;
    std::memcpy(buffer, m_data.constData() + m_readOffset, size_t(count));
    m_readOffset += count;
    return count;
}

qint64 PcmStream::sampleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_data.size() / qsizetype(sizeof(int16_t));
}
