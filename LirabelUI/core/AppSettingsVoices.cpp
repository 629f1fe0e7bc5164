// Provider labels and the narration voice chosen per language.
#include "LirabelUI/core/AppSettings.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"

QString AppSettings::rawValue(LLMProvider provider)
{
    return provider == LLMProvider::anthropic ? QStringLiteral("anthropic")
                                              : QStringLiteral("openAICompatible");
}

// The inverse of rawValue, found by trying each entry of allProviders: a provider left out of that
// list could be written but not read back. Unknown text gives nothing.
std::optional<AppSettings::LLMProvider> AppSettings::providerFromRawValue(const QString &raw)
{
    for (const LLMProvider provider : allProviders()) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

QString AppSettings::label(LLMProvider provider)
{
    if (provider == LLMProvider::anthropic)
        return QStringLiteral("Anthropic");
    return L10n::string(QStringLiteral("Compatible OpenAI (dont LM Studio sur le Mac)"));
}

QList<AppSettings::LLMProvider> AppSettings::allProviders()
{
    return { LLMProvider::openAICompatible, LLMProvider::anthropic };
}

// Voices are stored and looked up under this key alone, so tags that reduce to the same subtag
// share one voice.
QString AppSettings::voiceLanguageKey(const QString &tag)
{
    return ReadingLanguages::primarySubtag(tag);
}

// The stored choice as it is, without checking that the voice is still available; voice() does
// that.
std::optional<QString> AppSettings::voiceIdentifier(const QString &languageTag) const
{
    const auto found = m_narrationVoices.constFind(voiceLanguageKey(languageTag));
    if (found == m_narrationVoices.cend())
        return std::nullopt;
    return *found;
}

// The stored voice is returned only if the list holds the same identifier with a language of the
// same key. Otherwise the result is absent, but the choice stays stored and applies again once the
// voice is back in the list.
std::optional<QString> AppSettings::voice(
    const QString &languageTag, const QList<NarrationVoice> &available) const
{
    const auto stored = voiceIdentifier(languageTag);
    if (!stored || available.isEmpty())
        return std::nullopt;
    const QString key = voiceLanguageKey(languageTag);
    for (const NarrationVoice &candidate : available) {
        if (candidate.id == *stored && voiceLanguageKey(candidate.language) == key)
            return candidate.id;
    }
    return std::nullopt;
}

// A null or empty identifier forgets the language's choice, and a tag without a key is ignored.
// The map is written before the signal goes out, and both happen even if the value did not change.
void AppSettings::setVoiceIdentifier(const std::optional<QString> &identifier, const QString &languageTag)
{
    const QString key = voiceLanguageKey(languageTag);
    if (key.isEmpty())
        return;
    if (identifier && !identifier->isEmpty())
        m_narrationVoices.insert(key, *identifier);
    else
        m_narrationVoices.remove(key);
    writeNarrationVoices();
    emit narrationVoicesChanged();
}
