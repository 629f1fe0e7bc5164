#pragma once

#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/WireDecodingError.h"
#include "LirabelLocalization/L10n.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

// Helpers of the request road shared by the client's endpoint files.
namespace CalibreKit::ClientSupport {

// The segments of a path written with "/" separators ("/a/b" -> a, b).
QStringList segmentsOf(const QString &path);

// The address of the segments under the server's base address, each segment
// percent-encoded on its own ("." and ".." refused), with the query items and
// the library item. Throws CalibreError::invalidURL.
QUrl makeURL(const CalibreServer &server, const QStringList &segments, const QList<QueryItem> &queryItems,
             const std::optional<QString> &libraryID);

// Why a body is no JSON, in French: Qt's own errorString() is English.
QString parseFailure(const QJsonParseError &error);

// Parses a body that must be one JSON object; decoding errors name path.
QJsonObject parseObject(const QByteArray &body, const QString &path);

// Runs a wire-model decode, turning its failure into CalibreError::decoding
// "<path> : <why>".
template <typename Decode>
auto decode(const QString &path, Decode &&run) -> decltype(run())
{
    try {
        return run();
    } catch (const WireDecodingError &error) {
        throw CalibreError::decoding(L10n::string(QStringLiteral("%1$@ : %2$@"), path, error.description()));
    }
}

} // namespace CalibreKit::ClientSupport
