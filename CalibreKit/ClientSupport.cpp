/*
 * Builds request addresses and checks JSON reply bodies. An address starts from the server's base
 * address, gains one encoded path segment after another, then the query and a library item.
 * Failures leave as CalibreError values that carry the path, with JSON faults worded by
 * parseFailure.
 */
#include "CalibreKit/ClientSupport.h"

#include "LirabelLocalization/L10n.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace CalibreKit::ClientSupport {

QStringList segmentsOf(const QString &path)
{
    // Only one leading empty piece is dropped: "/a/b/" gives "a", "b" and "", and that last one
    // becomes a trailing slash in makeURL.
    QStringList segments = path.split(u'/');
    if (!segments.isEmpty() && segments.front().isEmpty())
        segments.removeFirst();
    return segments;
}

QUrl makeURL(const CalibreServer &server, const QStringList &segments, const QList<QueryItem> &queryItems,
             const std::optional<QString> &libraryID)
{
    const QString rawPath = u'/' + segments.join(u'/');
    const QUrl &base = server.baseURL;
    if (!base.isValid() || base.isRelative() || base.host().isEmpty())
        throw CalibreError::invalidURL(base.toString(QUrl::RemoveUserInfo) + rawPath);
    // The base path is taken already encoded and loses its trailing slashes, so "/calibre/" plus
    // the segment "books" gives "/calibre/books" without a doubled slash.
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    for (const QString &segment : segments) {
        if (segment == u"." || segment == u"..")
            throw CalibreError::invalidURL(rawPath);
        // A "/" inside a segment becomes "%2F" and so cannot open another path level.
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }

    QList<QueryItem> items = queryItems;
    // An explicit library wins over the server's default, which is added only under these three
    // prefixes.
    if (libraryID) {
        items.append({QStringLiteral("library_id"), *libraryID});
    } else if (server.defaultLibraryID
               && (rawPath.startsWith(QStringLiteral("/conversion/")) || rawPath.startsWith(QStringLiteral("/cdb/"))
                   || rawPath.startsWith(QStringLiteral("/fts/")))) {
        items.append({QStringLiteral("library_id"), *server.defaultLibraryID});
    }

    QUrl url = base;
    // The path is already percent-encoded; setPath's default mode would encode its "%" signs a
    // second time.
    url.setPath(path, QUrl::StrictMode);
    url.setFragment(QString());
    if (!items.isEmpty()) {
        // Every reserved character, "+" included, is encoded: the server
        // reads a bare "+" as a space.
        QStringList pairs;
        for (const QueryItem &item : items) {
            QString pair = QString::fromLatin1(QUrl::toPercentEncoding(item.name));
            // An item without a value is written as its bare name, with no "=".
            if (item.value)
                pair += u'=' + QString::fromLatin1(QUrl::toPercentEncoding(*item.value));
            pairs.append(pair);
        }
        url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    }
    if (!url.isValid())
        throw CalibreError::invalidURL(rawPath);
    return url;
}

QString parseFailure(const QJsonParseError &error)
{
    return L10n::string(QStringLiteral("JSON illisible à partir de l'octet %1$lld"), qint64(error.offset));
}

QJsonObject parseObject(const QByteArray &body, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw CalibreError::decoding(L10n::string(QStringLiteral("%1$@ : %2$@"), path, parseFailure(error)));
    if (!document.isObject())
        throw CalibreError::decoding(L10n::string(QStringLiteral("%1$@ : objet JSON attendu"), path));
    return document.object();
}

} // namespace CalibreKit::ClientSupport
