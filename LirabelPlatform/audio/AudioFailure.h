#pragma once

#include <QMetaType>

// Why sound could not be played.
enum class AudioFailure {
    unplayable, // the file or stream could not be read or decoded
    noOutput, // no audio output could be opened: no sound server, no device
};

Q_DECLARE_METATYPE(AudioFailure)
