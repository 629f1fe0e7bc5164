/*
 * Splits a chunk into segments already settled and texts still to translate, then merges the
 * answers back. The missing ids link the two steps, so the segment order must not change in
 * between.
 */
#include "LirabelUI/driving/DrivingChunkTranslation.h"

#include "LirabelUI/translation/TranslationCache.h"

namespace DrivingChunkTranslation {

// Part of the cache key for both reading and storing; changing it makes earlier entries
// unreachable.
QString engine()
{
    return QStringLiteral("apple.translation");
}

Lookup lookUp(const QList<NarrationSegment> &chunk, const QString &target, TranslationCache &cache,
    const ReadingLanguages::Recognizer &recognizer)
{
    Lookup lookup;
    lookup.segments = chunk;
    for (int i = 0; i < lookup.segments.size(); ++i) {
        NarrationSegment &segment = lookup.segments[i];
        segment.voiceIdentifier.reset();
        if (const auto cached = cache.entry(segment.text, target, engine())) {
            segment.text = cached->text;
            continue;
        }
        const auto language = ReadingLanguages::detectLanguage(segment.text, 0.6, recognizer);
        // Keeps the primary part, so "pt-BR" becomes "pt"; an undetected language leaves it empty
        // and the text is listed as missing.
        const QString code = language ? language->left(2) : QString();
        if (!code.isEmpty() && ReadingLanguages::sameLanguage(code, target))
            continue;
        lookup.missing.append({ i, segment.text });
    }
    return lookup;
}

std::optional<QList<NarrationSegment>> applyAnswers(
    Lookup lookup, const QHash<int, QString> &answers, const QString &target, TranslationCache &cache)
{
    for (const Missing &missing : std::as_const(lookup.missing)) {
        const auto answer = answers.constFind(missing.id);
        const QString text = answer == answers.cend() ? QString() : answer->trimmed();
        // A whitespace-only answer is empty after trimming and fails the whole chunk.
        if (text.isEmpty() || missing.id < 0 || missing.id >= lookup.segments.size())
            return std::nullopt;
        lookup.segments[missing.id].text = text;
        // Keyed by the original text, which the segment no longer holds.
        cache.store(text, missing.text, target, engine());
    }
    cache.save();
    return lookup.segments;
}

} // namespace DrivingChunkTranslation
