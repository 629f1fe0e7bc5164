/*
 * Identifies a server library by origin and library identifier, and derives from the pair a stable
 * folder name and a hash.
 */
#include "LirabelUI/core/LibrarySource.h"

#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLOrigin.h"

#include <QCryptographicHash>
#include <QRegularExpression>

LibrarySource LibrarySource::of(
    const CalibreKit::CalibreClient &client, const std::optional<QString> &libraryID)
{
    const CalibreKit::CalibreServer &server = client.server();
    // An identifier given by the caller wins even when empty; only an absent one falls back to the
    // server's default.
    return LibrarySource { CalibreKit::originOf(server.baseURL),
        libraryID.value_or(server.defaultLibraryID.value_or(QString())) };
}

QString LibrarySource::folderName() const
{
    if (!isKnown())
        return {};
    // The separator cannot occur in an origin, so two sources never share a digest input.
    const QByteArray key = (server + QLatin1Char('\n') + library).toUtf8();
    // Keeps 32 of the digest's 64 hex digits; isFolderName must change with this prefix and
    // length, or existing folders stop being recognised.
    return QStringLiteral("library-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

bool LibrarySource::isFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\Alibrary-[0-9a-f]{32}\\z"));
    return pattern.match(name).hasMatch();
}

size_t qHash(const LibrarySource &source, size_t seed) noexcept
{
    return qHashMulti(seed, source.server, source.library);
}
