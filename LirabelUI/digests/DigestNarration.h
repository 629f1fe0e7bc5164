#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/NarrationVoice.h"
#include "LirabelUI/digests/DigestScript.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Turns a digest script into narration segments, one per sentence, located
// "digest-<index>"; a conversation's "A:" and "B:" lines get their speaker's
// voice. Pure functions.
namespace DigestNarration {

// The segments of script; voiceA and voiceB are used for a conversation only.
QList<NarrationSegment> digestNarrationSegments(
    const std::optional<QString> &voiceA, const std::optional<QString> &voiceB, const DigestScript &script);

// "A" or "B" when a trimmed line starts with that upper-case letter and a colon.
std::optional<QString> conversationSpeaker(const QString &line);

// The voices of speakers A and B among voices for language: the preferred
// voice first, then enhanced voices, then by name. One voice serves both.
std::pair<std::optional<QString>, std::optional<QString>> conversationVoices(
    const QString &language, const std::optional<QString> &preferred, const QList<NarrationVoice> &voices);

// The position format of a plan's digest: "digest-<plan key>".
QString positionFormat(const DigestPlan &plan);

} // namespace DigestNarration
