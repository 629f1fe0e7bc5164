/*
 * Appends writes to m_bytes; opened unbuffered, so pos() counts them at once: 100 bytes after base
 * 5000 give 5100.
 */
#include "LirabelPlatform/pdf/AppendedBytesDevice.h"

AppendedBytesDevice::AppendedBytesDevice(qint64 base)
    : m_base(base)
{
}

bool AppendedBytesDevice::open()
{
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 AppendedBytesDevice::writeData(const char *data, qint64 length)
{
    m_bytes.append(data, qsizetype(length));
    return length;
}
