#pragma once

#include <QString>
#include <QStringView>

// The token size of a text, estimated and never counted: planning a digest
// costs no request. A character (grapheme cluster) weighs 1/3.5 token; a
// Chinese, Japanese or Korean character weighs a whole token, as the models'
// tokenizers give each of them at least one.
namespace TokenEstimate {

inline constexpr double charactersPerToken = 3.5;

// Weights are counted in sevenths of a token: 2 for a character, 7 for an
// ideograph, kana or hangul syllable, so sums stay whole numbers.
inline constexpr qint64 unitsPerToken = 7;
inline constexpr qint64 unitsPerCharacter = 2;

// The weight of text in sevenths of a token.
qint64 units(QStringView text);

// The estimated tokens of text: its weight in whole tokens, at least 1.
int tokens(QStringView text);

// True for a code point that tokenizers give at least one token of its own.
bool isWholeTokenCharacter(char32_t codePoint);

} // namespace TokenEstimate
