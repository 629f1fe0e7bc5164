/*
 * Answers for a translator that has no engine behind it: each pair is reported as unsupported, and
 * both translation calls end in an exception carrying the same installation message.
 */
#include "LirabelPlatform/translation/UnavailableTranslator.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/translation/TranslationError.h"

QString UnavailableTranslator::message()
{
    return L10n::string(QStringLiteral(
        "La traduction sur l'appareil n'est pas disponible pour ces langues : installe Apertium et la paire "
        "de langues voulue (par exemple le paquet apertium-eng-spa)."));
}

LanguageAvailabilityStatus UnavailableTranslator::status(const QString &, const QString &)
{
    return LanguageAvailabilityStatus::unsupported;
}

QString UnavailableTranslator::translate(const QString &, const QString &, const QString &, std::stop_token token)
{
    // Checked before the error, so a request already cancelled is not answered with the
    // installation message.
    throwIfCancelled(token);
    throw TranslationError(message());
}

void UnavailableTranslator::translateBatch(const QList<TranslationRequest> &, const QString &, const QString &,
                                           const ResponseHandler &, std::stop_token token)
{
    // The batch fails as a whole: the response handler is never called, and even an empty list
    // throws.
    throwIfCancelled(token);
    throw TranslationError(message());
}
