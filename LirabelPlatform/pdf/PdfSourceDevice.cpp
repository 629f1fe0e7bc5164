#include "LirabelPlatform/pdf/PdfSourceDevice.h"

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
    if (m_copyHidden && pos() == 0) {
        m_copySkipped = true;
        return 0;
    }
    if (m_file.pos() != pos() && !m_file.seek(pos()))
        return -1;
    return m_file.read(data, maxSize);
}
