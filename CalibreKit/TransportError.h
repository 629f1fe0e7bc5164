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

    // The cause of the failure.
    Code code() const { return m_code; }
    // The technical note given at creation.
    QString detail() const { return m_detail; }
    // A French sentence for the user.
    QString localizedDescription() const;
    const char *what() const noexcept override;

    friend bool operator==(const TransportError &a, const TransportError &b)
    {
        return a.m_code == b.m_code && a.m_detail == b.m_detail;
    }

private:
    Code m_code;
    QString m_detail;
    std::string m_what;
};

} // namespace CalibreKit
