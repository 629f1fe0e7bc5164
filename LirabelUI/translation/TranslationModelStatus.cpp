/*
 * Turns the translator's answer about a language pair into a status the interface can show and
 * test. A query first settles on a source that differs from the target, asks the translator about
 * that pair, then maps the answer. Such a query gives installed, downloadable, unsupported or
 * unknown; the other statuses are only worded by label() and turned down by isUsable().
 */
#include "LirabelUI/translation/TranslationModelStatus.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"

#include <QtConcurrent>

QString label(TranslationModelStatus status)
{
    switch (status) {
    case TranslationModelStatus::installed:
        return L10n::string(QStringLiteral("Modèle installé — traduction hors-ligne"));
    case TranslationModelStatus::downloadable:
        return L10n::string(QStringLiteral("Modèle à télécharger — iOS le proposera au premier usage"));
    case TranslationModelStatus::unsupported:
        return L10n::string(QStringLiteral("Paire de langues non prise en charge"));
    case TranslationModelStatus::sameLanguage:
        return L10n::string(QStringLiteral("Ce passage est déjà dans la langue de traduction."));
    case TranslationModelStatus::simulator:
        return L10n::string(QStringLiteral(
            "La traduction d'Apple ne fonctionne pas dans le simulateur. Il faut un iPhone ou un iPad."));
    case TranslationModelStatus::frameworkUnavailable:
        return L10n::string(QStringLiteral("Traduction Apple indisponible sur cette version du système"));
    // Handled without a default case, so a compiler can warn when a new status has no label. The
    // return below also serves a value outside the enum.
    case TranslationModelStatus::unknown:
        break;
    }
    return L10n::string(QStringLiteral("Disponibilité inconnue"));
}

bool isUsable(TranslationModelStatus status)
{
    return status == TranslationModelStatus::installed || status == TranslationModelStatus::downloadable;
}

QString modelStatusSource(const std::optional<QString> &source, const QString &target)
{
    // A pair needs two different languages. With target "fr", a source "de" is kept, while "fr" or
    // no source gives "en"; with target "en", a source "en" or none gives "fr".
    if (source && !ReadingLanguages::sameLanguage(*source, target))
        return *source;
    return ReadingLanguages::sameLanguage(target, QStringLiteral("en")) ? QStringLiteral("fr") : QStringLiteral("en");
}

TranslationModelStatus queryModelStatus(OnDeviceTranslator &translator, const std::optional<QString> &source,
                                        const QString &target)
{
    switch (translator.status(modelStatusSource(source, target), target)) {
    case LanguageAvailabilityStatus::installed:
        return TranslationModelStatus::installed;
    case LanguageAvailabilityStatus::supported:
        return TranslationModelStatus::downloadable;
    case LanguageAvailabilityStatus::unsupported:
        return TranslationModelStatus::unsupported;
    case LanguageAvailabilityStatus::unknown:
        break;
    }
    return TranslationModelStatus::unknown;
}

QFuture<TranslationModelStatus> queryModelStatusAsync(std::shared_ptr<OnDeviceTranslator> translator,
                                                      const std::optional<QString> &source, const QString &target)
{
    // The task owns the translator and copies of both languages, since the caller's references may
    // be gone when the pool runs it. The translator must not be null: it is dereferenced there.
    return QtConcurrent::run([translator = std::move(translator), source, target] {
        return queryModelStatus(*translator, source, target);
    });
}
