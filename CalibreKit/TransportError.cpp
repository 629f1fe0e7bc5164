/*
 * Builds the message of a network failure from its code, its technical note and, once known, the
 * request concerned. The full text is computed when the error is made and again when a request is
 * attached, then kept as UTF-8 for what().
 */
#include "CalibreKit/TransportError.h"

#include "LirabelLocalization/L10n.h"

namespace CalibreKit {

TransportError::TransportError(Code code, const QString &detail) : m_code(code), m_detail(detail)
{
    // what() is noexcept and returns a bare pointer, so the text has to be ready and owned by the
    // object.
    m_what = localizedDescription().toStdString();
}

TransportError TransportError::inRequest(const QString &request) const
{
    // Works on a copy: the error it is called on keeps its own request and message.
    TransportError error = *this;
    error.m_request = request;
    // The copied text predates the request, so it must be rebuilt after m_request is set.
    error.m_what = error.localizedDescription().toStdString();
    return error;
}

TransportError TransportError::unwritableDestination()
{
    return TransportError(Code::other, L10n::string(QStringLiteral("le fichier reçu n'a pas pu être écrit")));
}

QString TransportError::localizedDescription() const
{
    const QString failure = failureDescription();
    if (m_request.isEmpty())
        return failure;
    return L10n::string(QStringLiteral("%1$@\nRequête : %2$@"), failure, m_request);
}

QString TransportError::failureDescription() const
{
    // The note is shown only for secureConnectionFailed and other; for the remaining codes it
    // stays available through detail().
    switch (m_code) {
    case Code::timedOut:
        return L10n::string(QStringLiteral("Le serveur ne répond pas (délai dépassé)."));
    case Code::cannotConnectToHost:
        return L10n::string(QStringLiteral("Impossible de se connecter au serveur."));
    case Code::cannotFindHost:
        return L10n::string(QStringLiteral("Serveur introuvable : vérifie l'adresse."));
    case Code::networkConnectionLost:
        return L10n::string(QStringLiteral("La connexion au serveur a été perdue."));
    case Code::secureConnectionFailed:
        return L10n::string(QStringLiteral("La connexion sécurisée a échoué : %1$@"), m_detail);
    case Code::insecureRedirect:
        return L10n::string(QStringLiteral("Redirection refusée vers une adresse non chiffrée."));
    case Code::tooManyRedirects:
        return L10n::string(QStringLiteral("Trop de redirections."));
    case Code::other:
        return L10n::string(QStringLiteral("Erreur réseau : %1$@"), m_detail);
    }
    return {};
}

const char *TransportError::what() const noexcept { return m_what.c_str(); }

} // namespace CalibreKit
