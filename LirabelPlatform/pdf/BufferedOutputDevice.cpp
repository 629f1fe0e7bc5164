/*
 * Copies incoming bytes into one block and passes it to the target whenever it is full. The caller
 * has to call flushBlock after the last write, or a partly filled block is lost.
 */
#include "LirabelPlatform/pdf/BufferedOutputDevice.h"

#include <algorithm>
#include <cstring>

// A block of at least one byte keeps the loop in writeData moving.
BufferedOutputDevice::BufferedOutputDevice(QIODevice &target, qsizetype blockSize)
    : m_target(target), m_block(new char[size_t(std::max<qsizetype>(blockSize, 1))]),
      m_blockSize(std::max<qsizetype>(blockSize, 1))
{
}

bool BufferedOutputDevice::open()
{
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 BufferedOutputDevice::writeData(const char *data, qint64 length)
{
    if (m_failed)
        return -1;
    qint64 done = 0;
    while (done < length) {
        const qsizetype chunk = qsizetype(std::min<qint64>(length - done, m_blockSize - m_used));
        std::memcpy(m_block.get() + m_used, data + done, size_t(chunk));
        m_used += chunk;
        done += chunk;
        if (m_used == m_blockSize && !flushBlock())
            return -1;
    }
    return length;
}

bool BufferedOutputDevice::flushBlock()
{
    if (m_failed)
        return false;
    if (m_used > 0) {
        // A short write marks the device failed for good, and later writes return -1.
        if (m_target.write(m_block.get(), m_used) != m_used)
            m_failed = true;
        m_used = 0;
    }
    return !m_failed;
}
