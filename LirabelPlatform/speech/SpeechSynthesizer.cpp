/*
 * Default voice lookups for a speech engine: both read the list from voices() on each call, and
 * language tags are compared trimmed, in lower case and with "_" turned into "-".
 */
#include "LirabelPlatform/speech/SpeechSynthesizer.h"

#include <QStringList>

namespace {

QString normalizedTag(const QString &tag)
{
    QString t = tag.trimmed().toLower();
    t.replace(u'_', u'-');
    return t;
}

QString primary(const QString &tag)
{
    const QStringList pieces = normalizedTag(tag).split(u'-', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

} // namespace

bool SpeechSynthesizer::hasVoice(const QString &identifier) const
{
    const QList<SpeechVoice> all = voices();
    return std::any_of(all.begin(), all.end(), [&](const SpeechVoice &v) { return v.identifier == identifier; });
}

std::optional<QString> SpeechSynthesizer::voiceForLanguage(const QString &languageTag) const
{
    const QString wanted = normalizedTag(languageTag);
    const QString wantedPrimary = primary(languageTag);
    if (wantedPrimary.isEmpty())
        return std::nullopt;
    std::optional<QString> samePrimary;
    std::optional<QString> bareLanguage;
    for (const SpeechVoice &voice : voices()) {
        const QString language = normalizedTag(voice.language);
        if (language == wanted)
            return voice.identifier;
        if (primary(language) == wantedPrimary) {
            if (!samePrimary)
                samePrimary = voice.identifier;
            if (!bareLanguage && language == wantedPrimary)
                bareLanguage = voice.identifier;
        }
    }
    // An exact tag has already returned inside the loop. For "fr-CA" with voices "fr-FR" then
    // "fr", the bare "fr" wins although it is listed later; with "fr-FR" alone, that first voice
    // of the same primary language is taken.
    return bareLanguage ? bareLanguage : samePrimary;
}
