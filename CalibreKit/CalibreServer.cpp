/*
 * Hashes a server value field by field, feeding each optional's presence flag before its content,
 * so that an absent library and an empty one put different sequences into the seed.
 */
#include "CalibreKit/CalibreServer.h"

#include <QHashFunctions>

namespace CalibreKit {

size_t qHash(const CalibreServer &server, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, server.baseURL);
    seed = combine(seed, server.credentials.has_value());
    if (server.credentials) {
        seed = combine(seed, server.credentials->username);
        seed = combine(seed, server.credentials->password);
    }
    seed = combine(seed, server.defaultLibraryID.has_value());
    if (server.defaultLibraryID)
        seed = combine(seed, *server.defaultLibraryID);
    return seed;
}

} // namespace CalibreKit
