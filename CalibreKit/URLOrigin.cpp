/*
 * Reduces an address to scheme, host and port, once as a comparison key and once as readable text.
 */
#include "CalibreKit/URLOrigin.h"

namespace CalibreKit {

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(scheme == u"https" ? 443 : 80));
}

QString serverLabel(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QUrl server;
    server.setScheme(scheme);
    server.setHost(url.host());
    server.setPort(url.port(scheme == u"https" ? 443 : 80));
    return server.toString(QUrl::FullyEncoded);
}

} // namespace CalibreKit
