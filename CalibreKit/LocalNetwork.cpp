/*
 * Decides from its text alone whether a host is on the local network, with no DNS lookup. The text
 * is tried as an IPv4 address, then as an IPv6 address, and last as a name; the first form that
 * parses settles the answer.
 */
#include "CalibreKit/LocalNetwork.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace CalibreKit {

namespace {

bool isLocalIPv4(const unsigned char *v4)
{
    // For 172.16/12 only the top four bits of the second byte count: 31 & 0xf0 is 16 and matches,
    // 32 & 0xf0 is 32 and does not.
    return v4[0] == 127 || v4[0] == 10 || (v4[0] == 172 && (v4[1] & 0xf0) == 16)
        || (v4[0] == 192 && v4[1] == 168) || (v4[0] == 169 && v4[1] == 254);
}

bool isLocalIPv6(const unsigned char *v6)
{
    static constexpr std::array<unsigned char, 16> loopback { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        1 };
    static constexpr std::array<unsigned char, 12> mappedV4 { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    if (std::equal(loopback.begin(), loopback.end(), v6))
        return true;
    // ::ffff:a.b.c.d is the IPv4 address a.b.c.d.
    if (std::equal(mappedV4.begin(), mappedV4.end(), v6))
        return isLocalIPv4(v6 + 12);
    // The first mask lets fc and fd through; the second accepts fe80 to febf.
    return (v6[0] & 0xfe) == 0xfc || (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80);
}

} // namespace

bool isLocalHost(const QString &host)
{
    QString name = host.trimmed().toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    // "nas.lan." is the fully qualified spelling of "nas.lan".
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        return false;

    // An address is read as an address, whole: "10.example.com" is a name.
    const QByteArray text = name.toLatin1();
    unsigned char address[16];
    if (inet_pton(AF_INET, text.constData(), address) == 1)
        return isLocalIPv4(address);
    if (inet_pton(AF_INET6, text.constData(), address) == 1)
        return isLocalIPv6(address);

    if (name == u"localhost")
        return true;
    for (const char *suffix : { ".localhost", ".local", ".lan", ".home", ".internal" }) {
        // The size test refuses a bare suffix: ".lan" has nothing in front of it.
        if (name.endsWith(QLatin1String(suffix)) && name.size() > qsizetype(qstrlen(suffix)))
            return true;
    }
    return false;
}

} // namespace CalibreKit
