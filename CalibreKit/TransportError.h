#pragma once

#include <QString>

#include <exception>
#include <string>

namespace CalibreKit {

// A failure of the network exchange itself, with a code telling the usual
// causes apart.
class TransportError : public std::exception
{
public:
    enum class Code {
        timedOut,
        cannotConnectToHost,
        cannotFindHost,
        networkConnectionLost,
        secureConnectionFailed,
        insecureRedirect,
        tooManyRedirects,
        other,
    };

    // detail is a technical note (never a header or a secret).
    TransportError(Code code, const QString &detail = {});

    // The received body could not be written where it was to go (the
    // device's own error text is the system's English, never shown).
    static TransportError unwritableDestination();

    // The cause of the failure.
    Code code() const { return m_code; }
    // The technical note given at creation.
    QString detail() const { return m_detail; }
    // The same failure, told of one request ("GET http://host:port/path"),
    // so the message says which server failed.
    TransportError inRequest(const QString &request) const;
    // The request line given by inRequest, empty otherwise.
    QString request() const { return m_request; }
    // A French sentence for the user.
    QString localizedDescription() const;
    const char *what() const noexcept override;

    friend bool operator==(const TransportError &a, const TransportError &b)
    {
        return a.m_code == b.m_code && a.m_detail == b.m_detail && a.m_request == b.m_request;
    }

private:
    QString failureDescription() const;

    Code m_code;
    QString m_detail;
    QString m_request;
    std::string m_what;
};

} // namespace CalibreKit
