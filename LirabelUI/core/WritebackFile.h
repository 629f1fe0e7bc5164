#pragma once

#include <QFileDevice>
#include <QIODevice>

// Writes through to an open file and hands each completed stretch of it to
// the disk while more arrives, so the flush that makes the whole file
// durable at the end (a QSaveFile's commit) waits only for the last stretch
// instead of the whole book.
class WritebackFile : public QIODevice
{
public:
    static constexpr qint64 stretch = 8 * 1024 * 1024;

    // Opens for writing into file, which must be open already; a failed
    // write leaves the file's own error text as this device's.
    explicit WritebackFile(QFileDevice &file);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    QFileDevice &m_file;
    qint64 m_written = 0;
    qint64 m_handedOver = 0;
};
