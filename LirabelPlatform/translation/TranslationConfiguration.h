#pragma once

#include <QString>

#include <optional>

// The languages of a translation session. The source is usually left out so
// the translator recognises each text; invalidate() asks for the same
// configuration to be run again.
struct TranslationConfiguration {
    std::optional<QString> source;
    QString target;
    int version = 0; // raised by invalidate()

    // Marks the configuration to be run again by its runner.
    void invalidate() { ++version; }

    bool operator==(const TranslationConfiguration &) const = default;
};
