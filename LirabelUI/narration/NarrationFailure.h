#pragma once

#include "LirabelPlatform/audio/AudioFailure.h"

#include <QString>

// What a narrator says when its sound cannot be heard, in the words shown
// where the listener pressed play and spoken by the voice commands.
namespace NarrationFailure {

// No audio output could be opened: what to check.
QString noAudioOutput();

// The failure of a track named name (a chapter's title or file name).
QString forTrack(AudioFailure failure, const QString &name);

// The failure of spoken text.
QString forSpeech(AudioFailure failure);

} // namespace NarrationFailure
