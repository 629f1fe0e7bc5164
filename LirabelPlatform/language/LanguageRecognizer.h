#pragma once

#include <QString>

#include <optional>

// Recognition of a text's dominant language, backed by CLD2.
namespace LanguageRecognizer {

// The dominant language and how sure the recogniser is of it.
struct Hypothesis {
    QString code; // the recogniser's code ("fr", "zh", "zh-Hant", "tr")
    double probability; // 0...1, see probabilityFromScore

    bool operator==(const Hypothesis &) const = default;
};

// CLD2 reports the share of the text in its top language and whether the
// guess is reliable, not a probability. This is the one place where that
// becomes one: the share as a fraction, halved when CLD2 calls the guess
// unreliable, so an unreliable guess never reaches the usual 0.6 threshold.
double probabilityFromScore(int percent, bool reliable);

// The dominant language of text; nothing when the recogniser finds none.
std::optional<Hypothesis> dominantLanguage(const QString &text);

} // namespace LanguageRecognizer
