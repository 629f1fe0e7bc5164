/*
 * Lets ICU parse a language tag and keeps only language, script and region, after turning
 * underscores into hyphens so that "pt_BR" reads as "pt-BR".
 */
#include "LirabelPlatform/language/LocaleTag.h"

#include <unicode/locid.h>

std::optional<LocaleTag> LocaleTag::parse(const QString &tag)
{
    const QString text = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(text.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return std::nullopt;
    LocaleTag parsed { QString::fromLatin1(locale.getLanguage()).toLower(),
        QString::fromLatin1(locale.getScript()), QString::fromLatin1(locale.getCountry()).toUpper() };
    // "und-BR" parses without failure yet has an empty language.
    if (parsed.language.isEmpty())
        return std::nullopt;
    return parsed;
}
