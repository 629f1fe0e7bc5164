/*
 * Creates one error per kind of failure and words it for the user. Each factory sets the kind,
 * fills the fields that kind uses and passes the result through made(), which stores the finished
 * message for what(). errorDescription() picks the sentence by kind and builds it anew at each
 * call.
 */
#include "LanguageModel/LLMError.h"

#include "LanguageModel/Money.h"
#include "LirabelLocalization/L10n.h"

namespace LanguageModel {

// Leaves the message behind what() unset, so an error has to pass through made() before it is
// thrown.
LLMError::LLMError(Kind kind)
    : m_kind(kind)
{
}

LLMError LLMError::made(LLMError error)
{
    // Comes after the fields are filled, since the text is built from them; a field changed later
    // would not show in what().
    error.m_what = error.errorDescription().toStdString();
    return error;
}

LLMError LLMError::notConfigured()
{
    return made(LLMError(Kind::notConfigured));
}
LLMError LLMError::unauthorized()
{
    return made(LLMError(Kind::unauthorized));
}
LLMError LLMError::rateLimited()
{
    return made(LLMError(Kind::rateLimited));
}
LLMError LLMError::contextTooLong()
{
    return made(LLMError(Kind::contextTooLong));
}
LLMError LLMError::truncated()
{
    return made(LLMError(Kind::truncated));
}

LLMError LLMError::refused(const QString &reason)
{
    LLMError error(Kind::refused);
    // m_text is shared between kinds: here the reason, elsewhere a response body, a detail, an
    // endpoint or a host. Its meaning depends on m_kind.
    error.m_text = reason;
    return made(error);
}

LLMError LLMError::http(int status, const QString &body)
{
    LLMError error(Kind::http);
    error.m_status = status;
    // The body is kept whole and appears uncut in the message.
    error.m_text = body;
    return made(error);
}

LLMError LLMError::decoding(const QString &detail)
{
    LLMError error(Kind::decoding);
    error.m_text = detail;
    return made(error);
}

LLMError LLMError::transport(const QString &detail)
{
    LLMError error(Kind::transport);
    error.m_text = detail;
    return made(error);
}

LLMError LLMError::timedOut(const QString &endpoint, const QString &model, qint64 seconds)
{
    LLMError error(Kind::timedOut);
    // The endpoint goes into m_text and the model into a field of its own; the message names them
    // in the opposite order.
    error.m_text = endpoint;
    error.m_model = model;
    error.m_seconds = seconds;
    return made(error);
}

LLMError LLMError::budgetExceeded(double spent, double cap)
{
    LLMError error(Kind::budgetExceeded);
    // Kept as plain numbers and turned into text only when the description is built.
    error.m_spent = spent;
    error.m_cap = cap;
    return made(error);
}

LLMError LLMError::insecureKey(const QString &host)
{
    LLMError error(Kind::insecureKey);
    error.m_text = host;
    return made(error);
}

QString LLMError::errorDescription() const
{
    // There is no default case, so a new kind needs its own sentence here or its description is
    // empty.
    switch (m_kind) {
    case Kind::notConfigured:
        return L10n::string(QStringLiteral("Aucun modèle configuré. Renseigne un point d'accès dans les "
                                           "réglages — LM Studio sur le Mac suffit."));
    case Kind::unauthorized:
        return L10n::string(QStringLiteral("Clé d'API refusée."));
    case Kind::rateLimited:
        return L10n::string(QStringLiteral("Trop de requêtes, réessaie dans un instant."));
    case Kind::contextTooLong:
        return L10n::string(QStringLiteral("Le texte dépasse la fenêtre de contexte du modèle."));
    case Kind::refused:
        return L10n::string(QStringLiteral("Le modèle a décliné : %1$@"), m_text);
    case Kind::truncated:
        return L10n::string(QStringLiteral("Réponse coupée avant la fin."));
    case Kind::http:
        return L10n::string(QStringLiteral("HTTP %1$@ : %2$@"), QString::number(m_status), m_text);
    case Kind::decoding:
        return L10n::string(QStringLiteral("Réponse illisible : %1$@"), m_text);
    case Kind::transport:
        return L10n::string(QStringLiteral("Erreur réseau : %1$@"), m_text);
    case Kind::timedOut:
        // The arguments follow the placeholders: model, endpoint, then seconds. With 300 seconds
        // the sentence reads "au bout de 300 s".
        return L10n::string(
            QStringLiteral("Pas de réponse de %1$@ sur %2$@ au bout de %3$@ s. Vérifie que le modèle "
                           "est bien chargé et que le serveur tourne toujours."),
            m_model, m_text, QString::number(m_seconds));
    case Kind::budgetExceeded:
        // The amounts are formatted apart, so a French locale never turns the
        // point into a comma.
        return L10n::string(
            QStringLiteral("Plafond mensuel atteint : %1$@ dépensés ce mois-ci, pour un plafond de "
                           "%2$@."),
            formatUSD(m_spent), formatUSD(m_cap));
    case Kind::insecureKey:
        return L10n::string(
            QStringLiteral("La clé d'API n'est pas envoyée en clair à %1$@, hors du réseau local. "
                           "Utilise une adresse en https."),
            m_text);
    }
    // Reached only when m_kind matches none of the cases above.
    return {};
}

const char *LLMError::what() const noexcept
{
    // Returns a pointer into the stored message, valid only as long as this error object lives.
    // Building the text here instead would leave the pointer dangling.
    return m_what.c_str();
}

} // namespace LanguageModel
