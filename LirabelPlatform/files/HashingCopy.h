#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stop_token>

// Copies a file into a new one and hashes its bytes (SHA-256) in the same
// pass, so the source is read once; or hashes a file alone. Where the file system can share the
// source's blocks (a reflink, FICLONE), the copy costs no data at all and the
// hash is read from the copy itself; elsewhere each chunk read is hashed and
// written. The copy reaches the disk before the call returns.
namespace HashingCopy {

struct Outcome {
    bool ok = false;
    QByteArray sha256; // the raw digest of the bytes copied
    qint64 size = 0;
    bool sourceUnreadable = false; // the failure was reading the source, not writing the copy
    QString error; // why, in French, when not ok
};

// Bytes copied so far and the source's size; called from the copying thread.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Copies the regular file at source to destination, which must not exist.
// Anything that is not a regular file (a folder, a FIFO, a device) is refused
// before it is read. On failure, and when stop is requested (which throws
// OperationCancelled), destination is removed.
Outcome copy(
    const QString &source, const QString &destination, std::stop_token stop, const Progress &progress = {});

// Hashes the regular file at source as copy() would, reading it once and
// writing nothing (sha256 and size as copy() gives them). Throws
// OperationCancelled when stop is requested.
Outcome hash(const QString &source, std::stop_token stop);

} // namespace HashingCopy
