/*
 * Extends a URL's path and leaves its other parts alone.
 */
#include "LanguageModel/EndpointPath.h"

namespace LanguageModel {

QUrl appendingPath(const QUrl &base, const QString &component)
{
    QUrl url = base;
    // Encoded, so an existing %2F is not mistaken for a separator.
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + component, QUrl::TolerantMode);
    return url;
}

} // namespace LanguageModel
