#pragma once

#include <QString>
#include <QUrl>

namespace CalibreKit {

// "scheme://host:port" of an address, with the scheme's default port filled
// in: two addresses of one origin may share credentials, others may not.
QString originOf(const QUrl &url);

// "scheme://host:port" of an address as the user reads it in a message
// (IPv6 host in brackets, port always shown, never user information): with
// two servers, it tells which one failed.
QString serverLabel(const QUrl &url);

} // namespace CalibreKit
