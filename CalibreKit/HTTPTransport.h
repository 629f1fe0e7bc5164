#pragma once

#include "CalibreKit/HTTPRequest.h"
#include "CalibreKit/HTTPResponse.h"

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
};

} // namespace CalibreKit
