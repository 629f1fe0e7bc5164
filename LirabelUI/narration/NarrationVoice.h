#pragma once

#include <QString>

// One installed speech voice as the narration settings and the player see it.
struct NarrationVoice {
    QString id;       // the synthesizer's voice identifier
    QString name;     // the name shown to the user
    QString language; // language tag such as "fr-FR"
    bool isEnhanced = false;

    bool operator==(const NarrationVoice &) const = default;
};
