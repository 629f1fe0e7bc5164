#pragma once

#include "LirabelUI/reader/PageDrawing.h"

#include <QString>

#include <optional>

// A file holding one drawing (a page's strokes, the user's signature) under
// the stores' rule: one that is no drawing of ours is kept aside before
// anything replaces it, one that cannot be read (something that is not a
// regular file is never opened) is left as it is, and the user is told of
// either, and of every write that fails. what names the data in those words.
namespace DrawingFile {

// The drawing at path; none when the file is missing, unreadable or not a
// drawing of ours (then kept aside).
std::optional<PageDrawing> read(const QString &path, const QString &what);

// Writes drawing to path; one without strokes removes the file instead.
// False when the file is not as asked afterwards.
bool write(const QString &path, const PageDrawing &drawing, const QString &what);

} // namespace DrawingFile
