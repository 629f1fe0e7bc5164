#pragma once

#include <QString>

namespace CalibreKit {

// True for a host on the user's own network: an IP address in a loopback,
// private or link-local range (127/8, 10/8, 172.16/12, 192.168/16,
// 169.254/16, ::1, fc00::/7, fe80::/10), "localhost", or a name under
// ".localhost", ".local", ".lan", ".home" or ".internal". Such a host gets
// plain http by default, and a clear-text password may go to it. A name that
// only looks like an address ("10.example.com") is a name, not local.
bool isLocalHost(const QString &host);

} // namespace CalibreKit
