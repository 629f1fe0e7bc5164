/*
 * Provides the fallback for transports that cannot stream: it lifts the size cap in a copy of the
 * request, calls send(), and moves a successful body into the destination.
 */
#include "CalibreKit/HTTPTransport.h"

#include "CalibreKit/TransportError.h"

namespace CalibreKit {

HTTPResponse HTTPTransport::sendInto(const HTTPRequest &request, QIODevice &destination, std::stop_token stop)
{
    HTTPRequest whole = request;
    whole.maxResponseBytes = HTTPRequest::unlimitedResponse;
    HTTPResponse response = send(whole, stop);
    if (!response.isSuccess())
        return response;
    if (destination.write(response.body) != response.body.size())
        throw TransportError::unwritableDestination();
    response.body.clear();
    return response;
}

} // namespace CalibreKit
