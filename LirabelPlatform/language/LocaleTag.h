#pragma once

#include <QString>

#include <optional>

// A language tag as the platform's locale parser reads it: the language in
// lower case, the script in title case, the region in upper case, whatever
// the case of the input.
struct LocaleTag {
    QString language;
    QString script;
    QString region;

    bool operator==(const LocaleTag &) const = default;

    // Parses a BCP 47 tag ("pt-Latn-BR") or a locale identifier ("pt_BR");
    // nothing when no language can be read from it.
    static std::optional<LocaleTag> parse(const QString &tag);
};
