#pragma once

#include <QByteArray>
#include <QString>

// Writes a file atomically (a temporary file beside it, renamed over it once
// complete and flushed to disk) as the first bytes of another open file
// followed by new bytes. The original bytes are copied by the kernel (a
// reflink where the file system shares blocks, else an in-kernel copy), so a
// small change to a large file costs little more than the change.
class IncrementalFileWriter
{
public:
    struct Source {
        int descriptor = -1; // read with explicit offsets: its position is untouched
        qint64 length = 0; // how many of its first bytes to keep
    };

    // Writes source's bytes then appended to path; on failure the file at
    // path is untouched, false is returned and *error (when given) says why.
    static bool write(
        const QString &path, const Source &source, const QByteArray &appended, QString *error = nullptr);
};
