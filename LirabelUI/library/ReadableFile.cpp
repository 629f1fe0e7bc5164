/*
 * Hashes the four fields that equality compares, so equal files hash alike.
 */
#include "LirabelUI/library/ReadableFile.h"

size_t qHash(const ReadableFile &file, size_t seed) noexcept
{
    return qHashMulti(seed, file.bookID, file.url, file.format, file.title);
}
