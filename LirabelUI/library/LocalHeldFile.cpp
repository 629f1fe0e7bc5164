/*
 * Finds an entry with the same content in steps of rising cost: a lookup by size, a comparison of
 * the first 64 KiB, then a hash of the whole file looked up in byHash. Each step can end the
 * search with no holder.
 */
#include "LirabelUI/library/LocalHeldFile.h"

#include "LirabelPlatform/files/HashingCopy.h"

#include <QFile>

#include <algorithm>

namespace LocalHeldFile {
namespace {

// Enough to tell apart nearly every two files of one size.
constexpr qint64 firstBlock = 64 * 1024;

// Shorter files give all their bytes. No value means the read failed, which differs from an empty
// file's empty array.
std::optional<QByteArray> firstBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(firstBlock);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<LocalImportContext::Holder> holder(
    const QString &path, qint64 size, const LocalImportContext &context, std::stop_token stop)
{
    const QList<QString> sameSize = context.filesBySize.values(size);
    if (sameSize.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> start = firstBytes(path);
    if (!start)
        return std::nullopt;
    // An entry whose own file is gone may still hold the content: its hash tells.
    const bool worthHashing = std::any_of(sameSize.cbegin(), sameSize.cend(), [&](const QString &file) {
        const std::optional<QByteArray> theirs = firstBytes(file);
        // One candidate that matches or cannot be read is enough, as the hash is then checked
        // against the whole library and not just that candidate.
        return !theirs || *theirs == *start;
    });
    if (!worthHashing)
        return std::nullopt;
    const HashingCopy::Outcome hashed = HashingCopy::hash(path, std::move(stop));
    if (!hashed.ok)
        return std::nullopt;
    const auto held = context.byHash.constFind(QString::fromLatin1(hashed.sha256.toHex()));
    return held == context.byHash.cend() ? std::nullopt : std::optional(*held);
}

} // namespace LocalHeldFile
