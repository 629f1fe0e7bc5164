#pragma once

#include "LirabelUI/core/TextRange.h"

#include <QString>
#include <QUrl>

#include <optional>

// One unit of narration: a sentence to speak or a stretch of an audio file to play.
// Every field but text is absent unless its producer sets it.
struct NarrationSegment {
    QString text;                           // what is said, or the part's title for audio
    std::optional<QString> locator;         // reading position this segment stands for
    std::optional<double> progression;      // fraction of the work, 0 to 1
    std::optional<QString> voiceIdentifier; // voice for this segment alone
    std::optional<TextRange> sourceRange;   // place of text in its page text (UTF-16)
    std::optional<QUrl> audioURL;           // file holding this segment's audio
    std::optional<double> duration;         // seconds
    std::optional<double> audioStart;       // seconds into audioURL where the segment begins
    // The reader's own words (a page without text said), not the book's: shown, never translated.
    bool isNotice = false;

    bool operator==(const NarrationSegment &) const = default;
};
