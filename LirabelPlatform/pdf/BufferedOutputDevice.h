#pragma once

#include <QIODevice>

#include <memory>

// A write-only device that gathers bytes into large blocks before handing
// them to another device. poppler writes a saved document one byte at a
// time; straight into a file that costs seconds for a large book.
class BufferedOutputDevice : public QIODevice
{
public:
    explicit BufferedOutputDevice(QIODevice &target, qsizetype blockSize = 4 * 1024 * 1024);

    // Opens for unbuffered writing (the blocks are this device's own buffer).
    bool open();

    // Hands the remaining bytes to the target; false when it refused some.
    bool flushBlock();

    // True when every byte so far reached the target.
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    QIODevice &m_target;
    std::unique_ptr<char[]> m_block;
    qsizetype m_blockSize;
    qsizetype m_used = 0;
    bool m_failed = false;
};
