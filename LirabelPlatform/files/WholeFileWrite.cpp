#include "LirabelPlatform/files/WholeFileWrite.h"

#include "LirabelPlatform/files/FileErrorText.h"

#include <QSaveFile>

#include <cerrno>

namespace WholeFileWrite {

bool write(const QString &path, const Fill &fill, QString *error)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered, so that bytes the disk refuses (full, or past the size
    // limit) fail the write that hands them over: a buffered QSaveFile drops
    // them at its commit, which still succeeds and puts the cut file in place
    // of the old one.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && fill(file)) {
        errno = 0;
        if (file.commit())
            return true;
    }
    // A fill that gave up on its own left no error on the file: it failed writing.
    const QFileDevice::FileError kind = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
    if (error)
        *error = FileErrorText::describe(errno, kind);
    return false;
}

} // namespace WholeFileWrite
