/*
 * Chooses the French message for an audio failure. A missing output gets the same advice whatever
 * was playing; other failures name the track or the voice.
 */
#include "LirabelUI/narration/NarrationFailure.h"

#include "LirabelLocalization/L10n.h"

namespace NarrationFailure {

QString noAudioOutput()
{
    return L10n::string(
        QStringLiteral("Aucune sortie audio n'a pu être ouverte. Vérifie que le serveur de son "
                       "(PipeWire ou PulseAudio) fonctionne et qu'une sortie audio est branchée "
                       "et choisie dans les réglages du son."));
}

QString forTrack(AudioFailure failure, const QString &name)
{
    // Without an output no track could be heard, so naming this one would mislead.
    if (failure == AudioFailure::noOutput)
        return noAudioOutput();
    return L10n::string(QStringLiteral("Impossible de lire la piste « %1$@ »."), name);
}

QString forSpeech(AudioFailure failure)
{
    if (failure == AudioFailure::noOutput)
        return noAudioOutput();
    return L10n::string(QStringLiteral("La voix n'a pas pu être jouée."));
}

} // namespace NarrationFailure
