#pragma once

#include "CalibreKit/HTTPTransport.h"

#include <QString>

namespace CalibreKit {

// The libcurl transport: one easy handle per exchange, TLS verification always
// on, redirects followed without ever downgrading https or carrying
// credentials ("Authorization", "Cookie", "x-api-key"...) to another origin.
// The timeout is an inactivity timeout (connecting, or no byte moving for that
// long), not a limit on the total.
class URLSessionTransport : public HTTPTransport
{
public:
    // timeout in seconds (30 for server clients, 300 or 2400 for models).
    // certificateAuthorities, when given, is a PEM file holding the only
    // authorities trusted instead of the system's (a loopback peer in tests).
    explicit URLSessionTransport(double timeout = 30.0, const QString &certificateAuthorities = {});

    // The inactivity timeout in seconds given at creation.
    double timeout() const { return m_timeout; }

    HTTPResponse send(const HTTPRequest &request, std::stop_token stop = {}) override;
    // Streams a successful body to destination piece by piece.
    HTTPResponse sendInto(
        const HTTPRequest &request, QIODevice &destination, std::stop_token stop = {}) override;

private:
    HTTPResponse transfer(const HTTPRequest &request, QIODevice *destination, const std::stop_token &stop);

    double m_timeout;
    QString m_certificateAuthorities;
};

} // namespace CalibreKit
