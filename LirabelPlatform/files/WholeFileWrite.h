#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>

// Writes that replace a file whole or not at all: the bytes go into a
// temporary file beside it, which takes its place only once every one of
// them reached the disk.
namespace WholeFileWrite {

// Fills the temporary file; false when it could not write everything.
using Fill = std::function<bool(QFileDevice &file)>;

// Writes path through fill. Returns false, with the reason in French in
// *error when given, when fill or the disk failed; the file at path is then
// untouched and nothing is left beside it. An exception thrown by fill passes
// through with the same guarantee.
bool write(const QString &path, const Fill &fill, QString *error = nullptr);

} // namespace WholeFileWrite
