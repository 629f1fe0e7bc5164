/*
 * Builds the client's error values and the French sentence that goes with each kind. The
 * constructor is private, so errors are made through the static factories, which fill in the
 * values their kind needs; the meaning of the text therefore depends on the kind. The sentence is
 * also stored as a std::string at construction, because what() must return a pointer that outlives
 * the call.
 */
#include "CalibreKit/CalibreError.h"

#include "LirabelLocalization/L10n.h"

namespace CalibreKit {

CalibreError::CalibreError(Kind kind, const QString &text, int status, qint64 jobID,
                           const QString &traceback)
    : m_kind(kind), m_text(text), m_status(status), m_jobID(jobID), m_traceback(traceback)
{
    // Must run after the members are set, since localizedDescription() reads them. The reason is
    // still empty at this point.
    m_what = localizedDescription().toStdString();
}

CalibreError CalibreError::invalidURL(const QString &text) { return {Kind::invalidURL, text}; }
CalibreError CalibreError::transport(const QString &text) { return {Kind::transport, text}; }
CalibreError CalibreError::unauthorized(const QString &request) { return {Kind::unauthorized, request}; }
CalibreError CalibreError::notFound(const QString &text) { return {Kind::notFound, text}; }
CalibreError CalibreError::methodNotAllowed(const QString &request) { return {Kind::methodNotAllowed, request}; }
// The body becomes the text, so status 500 with the body "oops" reads "HTTP 500 : oops".
CalibreError CalibreError::http(int status, const QString &body) { return {Kind::http, body, status}; }
CalibreError CalibreError::decoding(const QString &text) { return {Kind::decoding, text}; }
CalibreError CalibreError::notACalibreServer() { return {Kind::notACalibreServer}; }
CalibreError CalibreError::unsupportedInputFormat(const QString &text) { return {Kind::unsupportedInputFormat, text}; }
CalibreError CalibreError::unsupportedOutputFormat(const QString &text) { return {Kind::unsupportedOutputFormat, text}; }
CalibreError CalibreError::conversionStatusAlreadyConsumed(qint64 jobID)
{
    // The empty text and the zero status only hold the places before the job id.
    return {Kind::conversionStatusAlreadyConsumed, {}, 0, jobID};
}
CalibreError CalibreError::conversionFailed(const QString &log, const QString &traceback)
{
    // The log becomes the text and appears in the description; the traceback is stored apart and
    // is not part of the sentence.
    return {Kind::conversionFailed, log, 0, 0, traceback};
}
CalibreError CalibreError::conversionAborted() { return {Kind::conversionAborted}; }
CalibreError CalibreError::insecureAuthentication(const QString &host)
{
    return {Kind::insecureAuthentication, host};
}
CalibreError CalibreError::invalidCredentials() { return {Kind::invalidCredentials}; }
CalibreError CalibreError::forbidden(const QString &request, const QString &reason)
{
    CalibreError error(Kind::forbidden, request);
    error.m_reason = reason;
    // The constructor does not take the reason, so the sentence it stored lacks it. Without this
    // second computation, what() would differ from localizedDescription().
    error.m_what = error.localizedDescription().toStdString();
    return error;
}

QString CalibreError::localizedDescription() const
{
    // There is no default label, so a compiler can warn when a new Kind has no case here.
    switch (m_kind) {
    case Kind::invalidURL:
        return L10n::string(QStringLiteral("URL invalide : %1$@"), m_text);
    case Kind::transport:
        return L10n::string(QStringLiteral("Erreur de transport : %1$@"), m_text);
    case Kind::unauthorized:
        return L10n::string(QStringLiteral("Identifiants refusés : %1$@"), m_text);
    case Kind::notFound:
        return L10n::string(QStringLiteral("Introuvable : %1$@"), m_text);
    case Kind::methodNotAllowed:
        // A 405 is explained as a sign that the address leads to some other service, so the
        // message tells the user what to check.
        return L10n::string(
            QStringLiteral("Le serveur refuse la méthode de cette requête : %1$@\n\ncalibre-server ne "
                           "répond jamais 405 sur cette route. Vérifie que l'adresse pointe bien sur un "
                           "calibre-server, et non sur un proxy inverse, sur Calibre-Web, ou sur un autre "
                           "service du même port."),
            m_text);
    case Kind::http:
        return L10n::string(QStringLiteral("HTTP %1$@ : %2$@"), QString::number(m_status), m_text);
    case Kind::decoding:
        return L10n::string(QStringLiteral("Réponse illisible : %1$@"), m_text);
    case Kind::notACalibreServer:
        return L10n::string(QStringLiteral("Ce serveur n'expose pas l'API de calibre-server"));
    case Kind::unsupportedInputFormat:
        return L10n::string(QStringLiteral("Format d'entrée indisponible : %1$@"), m_text);
    case Kind::unsupportedOutputFormat:
        return L10n::string(QStringLiteral("Format de sortie non pris en charge : %1$@"), m_text);
    case Kind::conversionStatusAlreadyConsumed:
        return L10n::string(QStringLiteral("Statut du travail %1$@ déjà consommé"), QString::number(m_jobID));
    case Kind::conversionFailed:
        return L10n::string(QStringLiteral("Conversion échouée : %1$@"), m_text);
    case Kind::conversionAborted:
        return L10n::string(QStringLiteral("Conversion interrompue"));
    case Kind::insecureAuthentication:
        return L10n::string(
            QStringLiteral("Le serveur %1$@ demande le mot de passe en clair sur une connexion non "
                           "chiffrée. Utilise une adresse https (ou l'authentification Digest) pour ne "
                           "pas l'exposer."),
            m_text);
    case Kind::invalidCredentials:
        return L10n::string(
            QStringLiteral("Le nom d'utilisateur ou le mot de passe contient un caractère de contrôle."));
    // Two sentences, so that an empty reason does not leave an empty pair of quotation marks.
    case Kind::forbidden:
        if (m_reason.isEmpty())
            return L10n::string(QStringLiteral("Ce compte n'a pas le droit de faire cela : %1$@"), m_text);
        return L10n::string(
            QStringLiteral("Ce compte n'a pas le droit de faire cela : %1$@ (« %2$@ »)"), m_text, m_reason);
    }
    // Reached only if m_kind holds a value outside the enumerators, as each case above returns.
    return {};
}

// The pointer stays valid only while this error object lives and is not assigned to. The text is
// the one stored at construction, whereas localizedDescription() builds its sentence at each call.
const char *CalibreError::what() const noexcept { return m_what.c_str(); }

} // namespace CalibreKit
