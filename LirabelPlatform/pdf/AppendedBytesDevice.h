#pragma once

#include <QByteArray>
#include <QIODevice>

// Gathers in memory what poppler writes after an original file of base
// bytes: positions count from the start of that file, so the offsets poppler
// writes into its cross-reference table are those of the final file.
class AppendedBytesDevice : public QIODevice
{
public:
    explicit AppendedBytesDevice(qint64 base);

    // Opens for writing.
    bool open();

    // The bytes written so far.
    const QByteArray &bytes() const { return m_bytes; }

    qint64 pos() const override { return m_base + m_bytes.size(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    qint64 m_base;
    QByteArray m_bytes;
};
