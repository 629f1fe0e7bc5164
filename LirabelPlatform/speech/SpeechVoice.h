#pragma once

#include <QString>

// One voice of the speech engine.
struct SpeechVoice {
    QString identifier; // what speak() and hasVoice() take
    QString name;       // display name
    QString language;   // language tag such as "fr-FR"
    bool isEnhanced = false; // a higher-quality voice than the engine's default ones

    bool operator==(const SpeechVoice &) const = default;
};
