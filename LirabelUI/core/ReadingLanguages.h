#pragma once

#include "LirabelPlatform/language/LanguageRecognizer.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The 24 languages the application reads, translates and narrates in, and
// the rules that turn any language tag into one of them. Stateless; every
// function may run on any thread.
namespace ReadingLanguages {

// The 24 codes in picker order ("zh-Hans" and "pt-BR" are the two tags).
const QStringList &supported();

// The tag's lower-cased first piece, after trimming and reading "_" as "-".
QString primarySubtag(const QString &tag);

// The supported code for a tag, or nothing.
std::optional<QString> normalize(const QString &tag);

// The interface language as a supported code, or "fr".
QString defaultNative();

// True when both tags name the same language (primary subtags equal); an
// empty first tag never does.
bool sameLanguage(const QString &first, const QString &second);

// The badge text: "PT-BR" for "pt-BR", else the primary subtag upper-cased.
QString shortCode(const QString &tag);

// The language's name in a locale, every word capitalised; the tag when
// the locale data has no name.
QString displayName(const QString &tag, const QLocale &locale);

// The name in the interface locale.
QString displayName(const QString &tag);

// The name in the language itself ("pt" read as European Portuguese).
QString nativeName(const QString &tag);

// "<interface name> — <native name>", or the first alone when they match.
QString pickerLabel(const QString &tag);

// "<French name> (<tag>)", not capitalised.
QString labelWithCode(const QString &tag);

// The speech locale for a tag: a tag with a region unchanged, else the
// language's default region ("zh" gives "zh-CN"), else the tag itself.
QString speechLocale(const QString &tag);

// Recognises a text's language; nothing when unrecognised or the recogniser
// is less sure than minimumConfidence (equal passes). A language outside the
// 24 comes back as its plain code.
using Recognizer = std::function<std::optional<LanguageRecognizer::Hypothesis>(const QString &)>;
std::optional<QString> detectLanguage(const QString &text, double minimumConfidence,
    const Recognizer &recognizer = LanguageRecognizer::dominantLanguage);

// The locale to narrate a book in: its declared language when it has a real
// one, else the recognised language of its first 40 samples, else the
// interface language; recognised and interface codes become speech locales.
QString narrationLocale(const std::optional<QString> &declared, const QStringList &samples,
    const Recognizer &recognizer = LanguageRecognizer::dominantLanguage);

// A sentence for a voice preview in that language; "Lirabel." otherwise.
QString sampleSentence(const QString &tag);

} // namespace ReadingLanguages
