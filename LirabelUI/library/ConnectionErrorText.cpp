/*
 * Turns an exception into the French text shown to the user. The exception_ptr overload rethrows
 * to recover the object and hands it to the reference overload, which picks the text by dynamic
 * type. A CalibreError is then sorted by kind, and a refusal or a 404 is refined further, from the
 * server's own words or from the path that was requested. No state is kept between calls.
 */
#include "LirabelUI/library/ConnectionErrorText.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/core/BookFileError.h"

#include <QUrl>

using CalibreKit::CalibreError;

namespace {

// What a 404 says depends on what was asked: the server's API, or one file
// of one book, which may be gone while the rest of the library is there.
QString notFoundMessage(const QString &requestLine)
{
    // The text is read as a request line, so the part after the first space is the target: "GET
    // /get/epub/12" gives the segments get, epub and 12. Skipping empty parts keeps leading or
    // doubled slashes from shifting the positions. A text without a space gives no segments and
    // ends in the general message.
    const QStringList segments = QUrl(requestLine.section(QLatin1Char(' '), 1, 1))
                                     .path()
                                     .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto isBookID = [&](qsizetype at) {
        bool number = false;
        (void)segments.value(at).toLongLong(&number);
        return number;
    };
    // The pattern is tried at every offset because a server can be mounted under a path prefix: in
    // /calibre/get/epub/12 it matches at 1, not 0. The bound keeps all three segments inside the
    // list; with fewer than three the loop never runs.
    for (qsizetype at = 0; at + 2 < segments.size(); ++at) {
        const QString &first = segments[at];
        const QString &second = segments[at + 1];
        if (first == u"get" && isBookID(at + 2)) {
            if (second == u"cover" || second == u"thumb")
                return L10n::string(
                    QStringLiteral("Le serveur n'a pas de couverture pour ce livre.\n%1$@"), requestLine);
            // Here the second segment is the format, so /get/epub/12 names EPUB in the message.
            return L10n::string(
                QStringLiteral("Le serveur n'a pas le fichier %1$@ de ce livre : il a peut-être "
                               "été retiré de la bibliothèque Calibre.\n%2$@"),
                second.toUpper(), requestLine);
        }
        if (first == u"ajax" && second == u"book" && isBookID(at + 2))
            return L10n::string(
                QStringLiteral("Ce livre n'est plus dans la bibliothèque du serveur.\n%1$@"), requestLine);
    }
    return L10n::string(
        QStringLiteral("Serveur joignable, mais l'API attendue est absente à cette adresse.\n%1$@"),
        requestLine);
}

// Who calibre-server refuses a change to, from the words it gives.
enum class Refused { visitor, readOnlyAccount, unknown };

// This matches the server's English wording, so it depends on that text staying the same. A reason
// that is empty or worded otherwise becomes unknown, and the message then claims nothing about a
// visitor or a read-only account.
Refused refusedTo(const QString &reason)
{
    if (reason.startsWith(QLatin1String("Anonymous users are not allowed")))
        return Refused::visitor;
    if (reason.startsWith(QLatin1String("The user "))
        && reason.contains(QLatin1String("does not have permission")))
        return Refused::readOnlyAccount;
    return Refused::unknown;
}

// A refusal says whom the server refused: a visitor without an account has
// no password that could have been accepted.
QString refusalMessage(const CalibreError &error)
{
    switch (refusedTo(error.reason())) {
    case Refused::visitor:
        return L10n::string(
            QStringLiteral(
                "Le serveur ne laisse rien modifier sans compte :\n%1$@\n\nLe serveur répond : « %2$@ »"
                "\n\nAucun compte n'est renseigné. Une conversion modifie la bibliothèque : "
                "indique dans les réglages un compte Calibre qui en a le droit."),
            error.text(), error.reason());
    case Refused::readOnlyAccount:
        return L10n::string(
            QStringLiteral(
                "Ce compte est en lecture seule sur le serveur :\n%1$@\n\nLe serveur répond : « %2$@ »"
                "\n\nLe mot de passe est accepté ; c'est le compte qui n'a pas le droit de modifier "
                "la bibliothèque (une conversion la modifie)."),
            error.text(), error.reason());
    case Refused::unknown:
        break;
    }
    // Only the unknown case gets here. Without a reason the quotation of the server's answer is
    // left out, so that no empty quotes are shown.
    if (error.reason().isEmpty())
        return L10n::string(
            QStringLiteral(
                "Ce compte n'a pas le droit de faire cela sur le serveur :\n%1$@\n\nLe mot de passe "
                "est accepté ; c'est le compte qui n'a pas ce droit (un compte en lecture "
                "seule, par exemple)."),
            error.text());
    return L10n::string(
        QStringLiteral("Ce compte n'a pas le droit de faire cela sur le serveur :\n%1$@\n\nLe serveur "
                       "répond : « %2$@ »\n\nLe mot de passe est accepté ; c'est le compte qui n'a pas ce "
                       "droit (un compte en lecture seule, par exemple)."),
        error.text(), error.reason());
}

QString calibreErrorMessage(const CalibreError &error)
{
    switch (error.kind()) {
    case CalibreError::Kind::transport:
        return L10n::string(QStringLiteral("Serveur injoignable : %1$@"), error.text());
    case CalibreError::Kind::unauthorized:
        return L10n::string(
            QStringLiteral("Identifiants refusés sur cette requête :\n%1$@\n\nVérifie le nom d'utilisateur "
                           "et le mot de passe. Si d'autres requêtes passent et pas celle-ci, c'est sa "
                           "signature qui est en cause, pas le mot de passe."),
            error.text());
    case CalibreError::Kind::forbidden:
        return refusalMessage(error);
    case CalibreError::Kind::notFound:
        return notFoundMessage(error.text());
    // A kind without a case above keeps the description the error gives of itself.
    default:
        return error.localizedDescription();
    }
}

} // namespace

QString connectionErrorText(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered first, with a null
    // string.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return connectionErrorText(exception);
    } catch (...) {
        // Reached when the thrown object does not derive from std::exception, which leaves no text
        // to read from it.
        return L10n::string(QStringLiteral("Erreur inconnue"));
    }
}

QString connectionErrorText(const std::exception &error)
{
    // The specific types come first because what(), at the end, would answer for all of them with
    // a text not meant for the user. A cast to a pointer gives null on a mismatch instead of
    // throwing, so the tests can simply follow one another.
    if (const auto *calibre = dynamic_cast<const CalibreError *>(&error))
        return calibreErrorMessage(*calibre);
    if (const auto *transport = dynamic_cast<const CalibreKit::TransportError *>(&error))
        return transport->localizedDescription();
    if (const auto *file = dynamic_cast<const BookFileError *>(&error))
        return file->localizedDescription();
    if (dynamic_cast<const OperationCancelled *>(&error))
        return L10n::string(QStringLiteral("Opération annulée"));
    return QString::fromLocal8Bit(error.what());
}

