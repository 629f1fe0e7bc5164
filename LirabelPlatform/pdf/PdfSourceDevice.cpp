#include "LirabelPlatform/pdf/PdfSourceDevice.h"

#include <algorithm>

PdfSourceDevice::PdfSourceDevice(const QString &path)
    : m_file(path)
{
}

bool PdfSourceDevice::open()
{
    // The inner file keeps Qt's read buffer; this device is unbuffered, so
    // every read poppler makes arrives here with its own position.
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_openedSize = m_file.size();
    // poppler looks for the header in the first 1024 bytes the same way.
    const qint64 found = m_file.peek(1024).indexOf("%PDF-");
    m_headerOffset = std::max<qint64>(found, 0);
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void PdfSourceDevice::setOriginalCopyHidden(bool hidden)
{
    m_copyHidden = hidden;
    if (hidden)
        m_copySkipped = false;
}

qint64 PdfSourceDevice::readData(char *data, qint64 maxSize)
{
    if (m_copyHidden && pos() == m_headerOffset) {
        m_copySkipped = true;
        return 0;
    }
    if (m_file.pos() != pos() && !m_file.seek(pos()))
        return -1;
    return m_file.read(data, maxSize);
}
