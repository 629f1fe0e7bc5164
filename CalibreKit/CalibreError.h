#pragma once

#include <QString>

#include <exception>
#include <string>

namespace CalibreKit {

// Every failure that the Calibre client detects itself, with a French
// description for the user. Network failures are TransportError instead.
class CalibreError : public std::exception
{
public:
    enum class Kind {
        invalidURL,
        transport,
        unauthorized,
        notFound,
        methodNotAllowed,
        http,
        decoding,
        notACalibreServer,
        unsupportedInputFormat,
        unsupportedOutputFormat,
        conversionStatusAlreadyConsumed,
        conversionFailed,
        conversionAborted,
        // Refused before sending: the password would travel in clear.
        insecureAuthentication,
        // Refused before sending: a control character in the user or password.
        invalidCredentials,
        // 403: the server knows the account but does not let it do this.
        forbidden,
    };

    static CalibreError invalidURL(const QString &text);
    static CalibreError transport(const QString &text);
    static CalibreError unauthorized(const QString &request);
    static CalibreError notFound(const QString &text);
    static CalibreError methodNotAllowed(const QString &request);
    static CalibreError http(int status, const QString &body);
    static CalibreError decoding(const QString &text);
    static CalibreError notACalibreServer();
    static CalibreError unsupportedInputFormat(const QString &text);
    static CalibreError unsupportedOutputFormat(const QString &text);
    static CalibreError conversionStatusAlreadyConsumed(qint64 jobID);
    static CalibreError conversionFailed(const QString &log, const QString &traceback);
    static CalibreError conversionAborted();
    // host: the server that asked for Basic authentication over plain http.
    static CalibreError insecureAuthentication(const QString &host);
    static CalibreError invalidCredentials();
    // request: the request line; reason: the server's own words, plain text
    // (may be empty).
    static CalibreError forbidden(const QString &request, const QString &reason);

    // Which failure this is.
    Kind kind() const { return m_kind; }
    // The text value of the case (address, request line, body, log...).
    QString text() const { return m_text; }
    // The HTTP status of an http error, 0 otherwise.
    int status() const { return m_status; }
    // The job of conversionStatusAlreadyConsumed, 0 otherwise.
    qint64 jobID() const { return m_jobID; }
    // The traceback of conversionFailed, empty otherwise.
    QString traceback() const { return m_traceback; }
    // The server's reason of forbidden, empty otherwise.
    QString reason() const { return m_reason; }

    // The French description shown to the user.
    QString localizedDescription() const;
    const char *what() const noexcept override;

    friend bool operator==(const CalibreError &a, const CalibreError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_status == b.m_status
            && a.m_jobID == b.m_jobID && a.m_traceback == b.m_traceback && a.m_reason == b.m_reason;
    }

private:
    CalibreError(Kind kind, const QString &text = {}, int status = 0, qint64 jobID = 0,
                 const QString &traceback = {});

    Kind m_kind;
    QString m_text;
    int m_status = 0;
    qint64 m_jobID = 0;
    QString m_traceback;
    QString m_reason;
    std::string m_what;
};

} // namespace CalibreKit
