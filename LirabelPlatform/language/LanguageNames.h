#pragma once

#include <QString>

#include <optional>

// Names of languages and locales from ICU's locale data. Locales are given
// as identifiers or tags ("fr", "fr_FR", "pt-BR"). Safe on any thread.
namespace LanguageNames {

// The name of a bare language code ("en") in a locale; nothing when ICU has
// no name for it.
std::optional<QString> languageName(const QString &languageCode, const QString &inLocale);

// The name of a full locale identifier ("pt_BR", "zh-Hans") in a locale;
// nothing when ICU knows not even its language.
std::optional<QString> localeName(const QString &localeIdentifier, const QString &inLocale);

// Every word's first letter upper-cased and the rest lower-cased, by the
// casing rules of a locale.
QString capitalizeWords(const QString &text, const QString &locale);

// The first letter upper-cased by the casing rules of a locale, the rest as
// it is: a name written as a sentence ("Chinois (simplifié)").
QString capitalizeFirst(const QString &text, const QString &locale);

} // namespace LanguageNames
