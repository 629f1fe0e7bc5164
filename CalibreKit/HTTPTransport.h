#pragma once

#include "CalibreKit/HTTPRequest.h"
#include "CalibreKit/HTTPResponse.h"

#include <QIODevice>

#include <stop_token>

namespace CalibreKit {

// Performs one HTTP exchange. Blocking: call it from a worker thread.
class HTTPTransport
{
public:
    virtual ~HTTPTransport() = default;

    // Sends the request and returns the reply whatever its status. Throws
    // TransportError when the exchange itself fails, CalibreError::transport
    // for a reply that is not HTTP or is too large, and OperationCancelled
    // once stop is requested.
    virtual HTTPResponse send(const HTTPRequest &request, std::stop_token stop = {}) = 0;

    // Like send(), but the body of a successful (2xx) reply goes to
    // destination as it arrives, with no size cap, and the reply returned
    // has an empty body; any other reply is kept whole as send() keeps it.
    // A write that destination refuses ends the exchange with TransportError.
    // This default sends, then writes the whole body; a transport that can
    // stream overrides it so a large body never sits in memory.
    virtual HTTPResponse sendInto(
        const HTTPRequest &request, QIODevice &destination, std::stop_token stop = {});
};

} // namespace CalibreKit
