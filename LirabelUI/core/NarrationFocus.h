#pragma once

#include "LirabelUI/core/NarrationSegment.h"

#include <QString>

#include <optional>

// What the listener hears in the reader: the source sentence and, while the
// translation is being narrated, the translated sentence.
struct NarrationFocus {
    NarrationSegment source;
    std::optional<QString> translation;

    bool operator==(const NarrationFocus &) const = default;
};
