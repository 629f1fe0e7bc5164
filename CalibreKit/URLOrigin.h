#pragma once

#include <QString>
#include <QUrl>

namespace CalibreKit {

// "scheme://host:port" of an address, with the scheme's default port filled
// in: two addresses of one origin may share credentials, others may not.
QString originOf(const QUrl &url);

} // namespace CalibreKit
