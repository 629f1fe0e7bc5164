#pragma once

#include <QFile>
#include <QIODevice>

// The device poppler reads an open PDF through. A save lets poppler write
// only what changed: poppler starts every save by copying the whole original
// file through its own streams, one byte at a time, which costs seconds for a
// large book. While that copy is hidden, a read of the file's first bytes
// (the copy's start, where no object ever lies) finds the end of the file;
// the save then puts the original bytes in place with the kernel's copy.
class PdfSourceDevice : public QIODevice
{
public:
    explicit PdfSourceDevice(const QString &path);

    // Opens the file for reading; false when it cannot be read.
    bool open();

    // The size of the file when it was opened: the bytes poppler reads.
    qint64 openedSize() const { return m_openedSize; }

    // Where "%PDF-" starts: bytes before it (up to 1024, as PDF readers
    // allow) are no part of the document, and poppler counts offsets from it.
    qint64 headerOffset() const { return m_headerOffset; }

    // The descriptor of the file as it was opened (a later rename over its
    // path leaves it on the original bytes).
    int descriptor() const { return m_file.handle(); }

    // While hidden, a read at the document's start (the header) finds nothing.
    void setOriginalCopyHidden(bool hidden);

    // True when a read was answered empty since the copy was last hidden.
    bool originalCopyWasSkipped() const { return m_copySkipped; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_openedSize; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_openedSize = 0;
    qint64 m_headerOffset = 0;
    bool m_copyHidden = false;
    bool m_copySkipped = false;
};
