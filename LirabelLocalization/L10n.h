#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <type_traits>
#include <variant>

// Localized text lookup. The key is the French source text; translations and
// variants by count come from the catalogue embedded in the binary, so it can
// never be missing. Every function is safe to call from any thread.
namespace L10n {

// One format argument: a text, an integer or a floating-point number.
using Argument = std::variant<QString, qint64, double>;

namespace detail {
template <typename T>
Argument toArgument(T &&value)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, QString>)
        return Argument(std::forward<T>(value));
    else if constexpr (std::is_same_v<D, bool>)
        static_assert(!std::is_same_v<D, bool>, "format a bool as text");
    else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
        return Argument(static_cast<qint64>(value));
    else if constexpr (std::is_floating_point_v<D>)
        return Argument(static_cast<double>(value));
    else
        return Argument(QString(std::forward<T>(value)));
}
} // namespace detail

// The localizations the catalogue holds, development language ("fr") first.
QStringList localizations();

// The first of the available localizations that the preferred languages
// pick (exact tag first, then same language code); the first available one
// when none matches, "fr" when there is none.
QString preferredLocalization(const QStringList &available, const QStringList &preferredLanguages);

// The formatting locale of a localization: "pt" (any case) is European
// Portuguese, anything else the locale it names.
QLocale localeForLocalization(const QString &localization);

// The formatting locale: the catalogue's first preferred localization for the
// user's languages ("fr" when none), with "pt" read as European Portuguese.
QLocale locale();

// The localized text for key, formatted printf-style with args in locale().
// Without arguments the text is returned as found ("%" untouched).
QString stringWithArguments(const QString &key, const QList<Argument> &args);

// The localized text for key, picking the catalogue's variant for count and
// formatting it with the count as its one argument (even without placeholder).
QString stringCount(const QString &key, qint64 count);

// The localized text for key, picking the catalogue's variant for count and
// formatting it with args (a count that is not the first argument).
QString stringCountWithArguments(const QString &key, qint64 count, const QList<Argument> &args);

// The text from the table of one language (tag such as "en" or "pt-BR"),
// falling back to the French table.
QString stringForLanguageWithArguments(const QString &key, const QString &languageTag,
                                       const QList<Argument> &args);

// Formats a printf-style template with positional or sequential arguments.
// Outside text passed as an argument is never read as a format; unknown or
// unmatched placeholders are kept as they stand.
QString format(const QString &templ, const QList<Argument> &args, const QLocale &locale);

// The plural category (ICU's "zero", "one", "two", "few", "many" or "other")
// of the absolute value of count in the formatting locale of a language.
QString pluralCategory(qint64 count, const QString &language);

template <typename... Args>
QString string(const QString &key, Args &&...args)
{
    return stringWithArguments(key, QList<Argument>{detail::toArgument(std::forward<Args>(args))...});
}

template <typename... Args>
QString stringForLanguage(const QString &key, const QString &languageTag, Args &&...args)
{
    return stringForLanguageWithArguments(
        key, languageTag, QList<Argument>{detail::toArgument(std::forward<Args>(args))...});
}

} // namespace L10n
