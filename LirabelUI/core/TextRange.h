#pragma once

#include <QtGlobal>

// A half-open range of UTF-16 offsets into a text: lower included, upper excluded.
struct TextRange {
    qsizetype lower = 0;
    qsizetype upper = 0;

    // The number of UTF-16 code units covered.
    qsizetype length() const { return upper - lower; }

    bool operator==(const TextRange &) const = default;
};
