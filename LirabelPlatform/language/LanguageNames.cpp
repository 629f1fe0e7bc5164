/*
 * Asks ICU for the names of languages and locales and for locale-aware casing, converting between
 * Qt and ICU strings at each end. A name lookup builds a display-name object that does not fall
 * back to codes, and turns a bogus or empty result into nullopt. No state is kept between calls.
 */
#include "LirabelPlatform/language/LanguageNames.h"

#include <unicode/brkiter.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Both types hold UTF-16, so the units are copied as they are. getBuffer() need not end in a null,
// hence the explicit length.
QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(
        reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Tries the identifier as a language tag first, then as an ICU locale name. "pt-BR" parses as a
// tag, while "pt_BR" does not, since tags use hyphens, and goes to the constructor.
icu::Locale icuLocale(const QString &identifier)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus() || QString::fromLatin1(locale.getLanguage()).isEmpty())
        locale = icu::Locale(identifier.toStdString().c_str());
    return locale;
}

// Display names without substitution: an unknown code gives no text rather
// than the code itself, so callers can apply their own fallback.
std::unique_ptr<icu::LocaleDisplayNames> displayNames(const QString &inLocale)
{
    UDisplayContext contexts[] = { UDISPCTX_STANDARD_NAMES, UDISPCTX_NO_SUBSTITUTE };
    return std::unique_ptr<icu::LocaleDisplayNames>(
        icu::LocaleDisplayNames::createInstance(icuLocale(inLocale), contexts, 2));
}

std::optional<QString> nonEmpty(const icu::UnicodeString &name)
{
    if (name.isBogus() || name.isEmpty())
        return std::nullopt;
    return fromIcu(name);
}

} // namespace

namespace LanguageNames {

std::optional<QString> languageName(const QString &languageCode, const QString &inLocale)
{
    const QString code = languageCode.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    const auto names = displayNames(inLocale);
    if (!names)
        return std::nullopt;
    icu::UnicodeString name;
    // For example, "en" in "fr" gives "anglais".
    names->languageDisplayName(code.toStdString().c_str(), name);
    return nonEmpty(name);
}

std::optional<QString> localeName(const QString &localeIdentifier, const QString &inLocale)
{
    const icu::Locale locale = icuLocale(localeIdentifier.trimmed());
    if (locale.isBogus() || QString::fromLatin1(locale.getLanguage()).isEmpty())
        return std::nullopt;
    const auto names = displayNames(inLocale);
    if (!names)
        return std::nullopt;
    // Without a name for the language itself ICU would still build one from
    // the region alone; that is not a name of the locale.
    icu::UnicodeString language;
    names->languageDisplayName(locale.getLanguage(), language);
    if (language.isBogus() || language.isEmpty())
        return std::nullopt;
    icu::UnicodeString name;
    names->localeDisplayName(locale, name);
    return nonEmpty(name);
}

QString capitalizeWords(const QString &text, const QString &locale)
{
    icu::UnicodeString unicode = toIcu(text);
    // A null break iterator makes ICU find the words by its own rules for the locale: "chinois
    // (simplifié)" becomes "Chinois (Simplifié)".
    unicode.toTitle(nullptr, icuLocale(locale));
    return fromIcu(unicode);
}

QString capitalizeFirst(const QString &text, const QString &locale)
{
    if (text.isEmpty())
        return text;
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, and cutting between
    // them would leave half a letter to upper-case.
    const qsizetype first = text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1;
    icu::UnicodeString letter = toIcu(text.left(first));
    // The result can be longer than the input: "ß" becomes "SS".
    letter.toUpper(icuLocale(locale));
    return fromIcu(letter) + text.mid(first);
}

} // namespace LanguageNames
