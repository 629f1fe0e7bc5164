/*
 * Works out which languages and voices to list, purely from its arguments. Voices are matched to a
 * language by primary subtag, so en-GB and en-US voices both belong to "en". voicesOf() filters
 * and sorts, and pickerChoices() builds on it, adding the default entry and a stored voice that is
 * missing from the list. languagesInUse() returns the kind of list that otherLanguages() takes as
 * its exclusions.
 */
#include "LirabelUI/settings/VoiceChoices.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"

#include <QCollator>

#include <algorithm>

namespace VoiceChoices {

namespace {

// Compares as a file browser does: case-insensitive, numbers by value.
QCollator standardCollator()
{
    QCollator collator(L10n::locale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool belongsTo(const NarrationVoice &voice, const QString &language)
{
    return ReadingLanguages::primarySubtag(voice.language) == ReadingLanguages::primarySubtag(language);
}

} // namespace

QStringList languagesInUse(const QString &nativeLanguage, const QString &translationLanguage)
{
    QStringList languages { ReadingLanguages::primarySubtag(nativeLanguage) };
    const QString translation = ReadingLanguages::primarySubtag(translationLanguage);
    // fr-FR and fr-CA both reduce to "fr" and give a single entry. The native language stays
    // first.
    if (translation != languages.first())
        languages << translation;
    return languages;
}

QStringList otherLanguages(
    const QMap<QString, QString> &storedVoices, const QList<NarrationVoice> &voices, const QStringList &inUse)
{
    // Stored keys are used as they stand, while voice tags are reduced below. A key has to be a
    // primary subtag already to merge with its voices or match an entry of inUse.
    QStringList candidates = storedVoices.keys();
    for (const NarrationVoice &voice : voices)
        candidates << ReadingLanguages::primarySubtag(voice.language);
    QStringList languages;
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && !inUse.contains(candidate) && !languages.contains(candidate))
            languages << candidate;
    }
    const QCollator collator = standardCollator();
    const QLocale locale = L10n::locale();
    // Stable, so languages with equal display names keep their order: stored keys first, then
    // those found through voices.
    std::stable_sort(languages.begin(), languages.end(), [&](const QString &a, const QString &b) {
        return collator.compare(
                   ReadingLanguages::displayName(a, locale), ReadingLanguages::displayName(b, locale))
            < 0;
    });
    return languages;
}

QList<NarrationVoice> voicesOf(const QString &language, const QList<NarrationVoice> &voices)
{
    QList<NarrationVoice> result;
    for (const NarrationVoice &voice : voices) {
        if (belongsTo(voice, language))
            result << voice;
    }
    const QCollator collator = standardCollator();
    // The identifier settles equal names, so the order does not hang on how the voices were passed
    // in. Numbers in names compare by value, which puts "Voice 2" before "Voice 10".
    std::stable_sort(result.begin(), result.end(), [&](const NarrationVoice &a, const NarrationVoice &b) {
        if (a.isEnhanced != b.isEnhanced)
            return a.isEnhanced;
        if (const int byName = collator.compare(a.name, b.name); byName != 0)
            return byName < 0;
        return a.id < b.id;
    });
    return result;
}

QList<Choice> pickerChoices(
    const QString &language, const std::optional<QString> &stored, const QList<NarrationVoice> &voices)
{
    const QList<NarrationVoice> own = voicesOf(language, voices);
    QList<Choice> choices { Choice { QString(), std::nullopt } };
    // Keeps a stored voice selectable when this language's list lacks it. An empty stored text is
    // skipped because the first entry already has that value.
    if (stored && !stored->isEmpty()
        && std::none_of(own.cbegin(), own.cend(), [&](const NarrationVoice &v) { return v.id == *stored; }))
        choices << Choice { *stored, std::nullopt };
    for (const NarrationVoice &voice : own)
        choices << Choice { voice.id, voice };
    return choices;
}

} // namespace VoiceChoices
