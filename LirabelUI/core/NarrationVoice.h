#pragma once

#include <QString>

// One installed speech voice as the narration settings and the player see it.
struct NarrationVoice {
    QString id;       // the synthesizer's voice identifier
    QString name;     // the name shown to the user
    QString language; // language tag such as "fr-FR"
    bool isEnhanced = false;

    bool operator==(const NarrationVoice &) const = default;

    // The name, " · " and the language's display name in the interface locale
    // (the tag itself when it has no name), plus " · Améliorée" for enhanced voices.
    // A voice named after its language shows that name once.
    QString label() const;

    // The display name of a language tag in the interface locale, its first
    // letter upper-case ("fr-BE" → "Français (Belgique)"); "" when ICU has none.
    static QString languageName(const QString &languageTag);

    // True when this voice's language has the same primary subtag as languageTag.
    bool matches(const QString &languageTag) const;

    // The lower-case primary subtag of a language tag ("en_US " → "en"), or "".
    static QString primarySubtag(const QString &languageTag);
};

// Hash over all four fields, so voices can key sets and maps.
size_t qHash(const NarrationVoice &voice, size_t seed = 0) noexcept;
