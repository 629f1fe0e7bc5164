#pragma once

#include <QString>

#include <exception>
#include <string>

namespace LanguageModel {

// The error of every language-model operation, with the French text that
// screens show for it.
class LLMError : public std::exception
{
public:
    enum class Kind {
        notConfigured,
        unauthorized,
        rateLimited,
        contextTooLong,
        refused,
        truncated,
        http,
        decoding,
        transport,
        timedOut,
        budgetExceeded,
        // Refused before sending: the key would travel in clear off the local network.
        insecureKey,
    };

    static LLMError notConfigured();
    static LLMError unauthorized();
    static LLMError rateLimited();
    static LLMError contextTooLong();
    static LLMError refused(const QString &reason);
    static LLMError truncated();
    static LLMError http(int status, const QString &body);
    static LLMError decoding(const QString &detail);
    static LLMError transport(const QString &detail);
    static LLMError timedOut(const QString &endpoint, const QString &model, qint64 seconds);
    static LLMError budgetExceeded(double spent, double cap);
    // host: the endpoint's host, named in the message.
    static LLMError insecureKey(const QString &host);

    // Which failure this is.
    Kind kind() const { return m_kind; }
    // The reason, body, detail, endpoint or host of the case; empty otherwise.
    QString text() const { return m_text; }
    // The model of timedOut.
    QString model() const { return m_model; }
    // The status of http.
    int status() const { return m_status; }
    // The limit of timedOut, in whole seconds.
    qint64 seconds() const { return m_seconds; }
    // The amounts of budgetExceeded, in US dollars.
    double spent() const { return m_spent; }
    double cap() const { return m_cap; }

    // The French description shown to the user.
    QString errorDescription() const;
    const char *what() const noexcept override;

    friend bool operator==(const LLMError &a, const LLMError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_model == b.m_model
            && a.m_status == b.m_status && a.m_seconds == b.m_seconds && a.m_spent == b.m_spent
            && a.m_cap == b.m_cap;
    }

private:
    explicit LLMError(Kind kind);
    // The error with its description computed once, for what().
    static LLMError made(LLMError error);

    Kind m_kind;
    QString m_text;
    QString m_model;
    int m_status = 0;
    qint64 m_seconds = 0;
    double m_spent = 0;
    double m_cap = 0;
    std::string m_what;
};

} // namespace LanguageModel
