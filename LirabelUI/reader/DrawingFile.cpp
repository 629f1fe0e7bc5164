/*
 * Reads and writes a single drawing through JsonFile, with PageDrawing::fromData deciding whether
 * bytes count as a drawing. A write decodes what is already at the path before it replaces or
 * removes it, so both directions apply the same test to foreign content.
 */
#include "LirabelUI/reader/DrawingFile.h"

#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelUI/core/JsonFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace DrawingFile {

std::optional<PageDrawing> read(const QString &path, const QString &what)
{
    const JsonFile::BytesResult file = JsonFile::readOrReport(path, what);
    if (file.status != JsonFile::ReadStatus::Ok)
        return std::nullopt;
    std::optional<PageDrawing> drawing = PageDrawing::fromData(file.bytes);
    // May be the only copy of strokes drawn elsewhere: aside, and said where.
    if (!drawing)
        JsonFile::keepAside(path, what);
    return drawing;
}

bool write(const QString &path, const PageDrawing &drawing, const QString &what)
{
    const JsonFile::BytesResult existing = JsonFile::readBytes(path);
    if (existing.status == JsonFile::ReadStatus::Unreadable) {
        JsonFile::reportUnsaved(path, what, existing.failure);
        return false;
    }
    // When the old bytes do not decode, an empty result from keepAside stops the write before they
    // are overwritten.
    if (existing.status == JsonFile::ReadStatus::Ok && !PageDrawing::fromData(existing.bytes)
        && JsonFile::keepAside(path, what).isEmpty())
        return false;
    if (drawing.isEmpty()) {
        // Cleared so that a stale code from an earlier call is not given as the reason.
        errno = 0;
        if (QFile::remove(path) || !QFileInfo::exists(path))
            return true;
        JsonFile::reportUnsaved(path, what, FileErrorText::describe(errno, QFileDevice::RemoveError));
        return false;
    }
    return JsonFile::writeOrReport(path, drawing.dataRepresentation(), what);
}

} // namespace DrawingFile
