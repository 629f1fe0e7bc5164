/*
 * Splits a digest script into sentence segments for narration and picks the voices that read them.
 * A conversation is read line by line, with a speaker mark switching the current voice; any other
 * format is segmented as one text without a voice. Locators are numbered as segments are added,
 * and progression is filled in last because it needs the final count. Voice choice is a separate
 * step, whose pair of identifiers can be passed on as voiceA and voiceB.
 */
#include "LirabelUI/digests/DigestNarration.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/narration/SentenceSegmenter.h"

#include <QCollator>

#include <algorithm>

namespace {

// Spaces and tabs at both ends; line breaks are already gone.
QString trimBlanks(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    // The category test takes in no-break spaces; a tab is a control character, so it needs its
    // own test.
    while (start < end
        && (line[start] == u' ' || line[start] == u'\t' || line[start].category() == QChar::Separator_Space))
        ++start;
    while (end > start
        && (line[end - 1] == u' ' || line[end - 1] == u'\t'
            || line[end - 1].category() == QChar::Separator_Space))
        --end;
    return line.mid(start, end - start);
}

void appendSentences(
    QList<NarrationSegment> &segments, const QString &text, const std::optional<QString> &voice)
{
    for (const QString &sentence : SentenceSegmenter::sentences(text)) {
        NarrationSegment segment;
        segment.text = sentence;
        // The size before appending is the new segment's index, so numbering runs on from one
        // dialogue line to the next, starting at "digest-0".
        segment.locator = QStringLiteral("digest-") + QString::number(segments.size());
        segment.voiceIdentifier = voice;
        segments.append(segment);
    }
}

} // namespace

QList<NarrationSegment> DigestNarration::digestNarrationSegments(
    const std::optional<QString> &voiceA, const std::optional<QString> &voiceB, const DigestScript &script)
{
    QList<NarrationSegment> segments;
    if (isConversation(script.plan.format)) {
        // Lines before the first speaker mark are read by voice A, and an unmarked line keeps the
        // voice of the line before it.
        std::optional<QString> voice = voiceA;
        for (const QString &rawLine : script.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QString line = trimBlanks(rawLine);
            if (const auto speaker = conversationSpeaker(line)) {
                voice = *speaker == u"A" ? voiceA : voiceB;
                line = trimBlanks(line.mid(2));
            }
            // A line holding only "B:" makes no segment but still sets the voice for the lines
            // after it.
            if (!line.isEmpty())
                appendSentences(segments, line, voice);
        }
    } else {
        appendSentences(segments, script.text, std::nullopt);
    }
    // Progression runs from 0 to 1: five segments get 0, 0.25, 0.5, 0.75 and 1. A single segment
    // gets 0, which avoids dividing by zero.
    const qsizetype last = segments.size() - 1;
    for (qsizetype i = 0; i < segments.size(); ++i)
        segments[i].progression = last > 0 ? double(i) / double(last) : 0.0;
    return segments;
}

std::optional<QString> DigestNarration::conversationSpeaker(const QString &line)
{
    // The length test must come first, as it guards the access to line[1]. The colon must directly
    // follow the letter, so "A : oui" has no speaker.
    if (line.size() < 2 || line[1] != u':')
        return std::nullopt;
    if (line[0] == u'A' || line[0] == u'B')
        return QString(line[0]);
    return std::nullopt;
}

std::pair<std::optional<QString>, std::optional<QString>> DigestNarration::conversationVoices(
    const QString &language, const std::optional<QString> &preferred, const QList<NarrationVoice> &voices)
{
    const QString primary = NarrationVoice::primarySubtag(language);
    QList<NarrationVoice> candidates;
    // Filtering comes before sorting, so a preferred voice of another language has no effect.
    for (const NarrationVoice &voice : voices) {
        if (NarrationVoice::primarySubtag(voice.language) == primary)
            candidates.append(voice);
    }
    QCollator collator(L10n::locale());
    // Numeric mode puts "Voix 2" before "Voix 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(
        candidates.begin(), candidates.end(), [&](const NarrationVoice &a, const NarrationVoice &b) {
            const bool aPreferred = preferred && a.id == *preferred;
            const bool bPreferred = preferred && b.id == *preferred;
            if (aPreferred != bPreferred)
                return aPreferred;
            // Both sides are equally preferred by now, so testing a alone is enough.
            if (!aPreferred && a.isEnhanced != b.isEnhanced)
                return a.isEnhanced;
            if (a.name != b.name) {
                const int order = collator.compare(a.name, b.name);
                if (order != 0)
                    return order < 0;
            }
            // Names that are equal, or that the collator holds equal, such as two differing only
            // in case, are ordered by identifier, so the choice does not depend on the order of
            // the input list.
            return a.id < b.id;
        });
    if (candidates.isEmpty())
        return { std::nullopt, std::nullopt };
    if (candidates.size() == 1)
        return { candidates[0].id, candidates[0].id };
    return { candidates[0].id, candidates[1].id };
}

QString DigestNarration::positionFormat(const DigestPlan &plan)
{
    return QStringLiteral("digest-") + plan.key();
}
