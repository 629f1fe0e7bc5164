/*
 * Turns a voice's language tag into the text users see and compares voices by language. Display
 * names come from ICU, while primarySubtag gives the normalised code used both for matching and
 * for detecting that ICU has no name.
 */
#include "LirabelUI/core/NarrationVoice.h"

#include "LirabelLocalization/L10n.h"

#include <QHashFunctions>
#include <QStringList>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

// The display name of a language tag in the interface locale, or nothing when
// ICU knows no name for its language.
QString languageDisplayName(const QString &tag)
{
    const QString primary = NarrationVoice::primarySubtag(tag);
    if (primary.isEmpty())
        return {};
    QString icuTag = tag.trimmed();
    // Tags may come with either separator; ICU is given underscores throughout, so "fr-BE" becomes
    // "fr_BE".
    icuTag.replace(u'-', u'_');
    const icu::Locale locale(icuTag.toUtf8().constData());
    const icu::Locale display(L10n::locale().name().toUtf8().constData());
    icu::UnicodeString language;
    locale.getDisplayLanguage(display, language);
    // Both sides are UTF-16, and the explicit length matters because ICU's buffer need not end in
    // a null.
    const QString languageName = QString(reinterpret_cast<const QChar *>(language.getBuffer()), language.length());
    // ICU answers with the code itself when it has no name for it.
    if (languageName.isEmpty() || languageName.compare(primary, Qt::CaseInsensitive) == 0)
        return {};
    // The language alone served to test that a name exists; the full name adds the region.
    icu::UnicodeString name;
    locale.getDisplayName(display, name);
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}

} // namespace

QString NarrationVoice::languageName(const QString &languageTag)
{
    const QString shown = languageDisplayName(languageTag);
    return shown.isEmpty() ? shown : shown.left(1).toUpper() + shown.mid(1);
}

QString NarrationVoice::label() const
{
    const QString language = languageName(this->language);
    // "Anna" with "de-DE" gives "Anna · Deutsch (Deutschland)" in a German interface; without an
    // ICU name it gives "Anna · de-DE".
    QString text = name == language
        ? name
        : name + QStringLiteral(" · ") + (language.isEmpty() ? this->language : language);
    if (isEnhanced)
        text += L10n::string(QStringLiteral(" · Améliorée"));
    return text;
}

bool NarrationVoice::matches(const QString &languageTag) const
{
    // Regions are ignored: "fr-FR" matches "fr_CA". Two tags without a subtag also match each
    // other.
    return primarySubtag(language) == primarySubtag(languageTag);
}

QString NarrationVoice::primarySubtag(const QString &languageTag)
{
    QString tag = languageTag.trimmed();
    tag.replace(u'_', u'-');
    const QStringList pieces = tag.split(u'-', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first().toLower();
}

size_t qHash(const NarrationVoice &voice, size_t seed) noexcept
{
    return qHashMulti(seed, voice.id, voice.name, voice.language, voice.isEnhanced);
}
