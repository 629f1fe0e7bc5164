#include "LirabelUI/core/LibraryLock.h"

#include <QDir>

LibraryLock::LibraryLock(const QString &folder)
    : m_folder(folder)
    // A name of no extension: neither it nor QLockFile's ".rmlock" beside it
    // looks like a write cut short (LeftoverTemporaries).
    , m_file(QDir(folder).filePath(QStringLiteral(".lock")))
{
    // A lock is never stale by its age, only when its process is gone: a
    // Lirabel that has run for days still holds it.
    m_file.setStaleLockTime(0);
}

std::unique_ptr<LibraryLock> LibraryLock::take(const QString &folder)
{
    QDir().mkpath(folder);
    std::unique_ptr<LibraryLock> lock(new LibraryLock(folder));
    if (!lock->m_file.tryLock(0) && lock->m_file.error() == QLockFile::LockFailedError)
        return nullptr;
    return lock;
}
