#include "LirabelUI/core/WritebackFile.h"

#include <fcntl.h>

WritebackFile::WritebackFile(QFileDevice &file)
    : m_file(file)
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 WritebackFile::writeData(const char *data, qint64 length)
{
    const qint64 written = m_file.write(data, length);
    if (written != length) {
        setErrorString(m_file.errorString());
        return -1;
    }
    m_written += written;
    if (m_written - m_handedOver >= stretch && m_file.flush()) {
        // Starts the disk writes and returns: nothing waits here. Where the
        // call is not supported the final flush simply does all the work.
        ::sync_file_range(m_file.handle(), m_handedOver, m_written - m_handedOver, SYNC_FILE_RANGE_WRITE);
        m_handedOver = m_written;
    }
    return written;
}
