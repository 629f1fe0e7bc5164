#include "CalibreKit/URLOrigin.h"

namespace CalibreKit {

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(scheme == u"https" ? 443 : 80));
}

} // namespace CalibreKit
