#pragma once

#include <QFileDevice>
#include <QString>

// French words for why a file could not be read or written. Qt's own
// errorString() is the system's English text, which must never reach a
// French sentence shown to the user.
namespace FileErrorText {

// The reason for a failed operation on a file: the system error number
// taken right after the failure first, Qt's error kind when the number
// says nothing useful.
QString describe(int systemError, QFileDevice::FileError kind = QFileDevice::UnspecifiedError);

// Why path, which exists, cannot be read as a plain file: a folder in its
// place, something that is no file, or the reason its opening fails.
QString whyUnreadable(const QString &path);

} // namespace FileErrorText
