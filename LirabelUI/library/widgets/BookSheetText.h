#pragma once

#include <QString>

#include <optional>

struct Audiobook;

// The texts the book sheet derives from a book's values; no widgets, so the
// rules can be checked on their own.
namespace BookSheetText {

// The description's HTML as plain text: entities decoded (up to six passes),
// line breaks and paragraph ends kept, then only runs shaped like tags of
// known HTML elements removed, so escaped text such as "a &lt; b" stays.
QString plainText(const QString &html);

// "3 chapitres · 1 h 30": the track count, then the total duration when known.
QString audiobookSummary(const Audiobook &audiobook);

// ", tome 2" for an index (truncated to a whole number); empty without one
// or for an index that has no whole-number value.
QString volumeText(std::optional<double> seriesIndex);

// "★★★★★" for 4.5 stars (halves away from zero); empty for none, 0 or a
// value that is not a finite number.
QString starsText(std::optional<double> starsOutOfFive);

} // namespace BookSheetText
