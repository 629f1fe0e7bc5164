#pragma once

#include "LirabelUI/core/NarrationVoice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The lists the voice settings show: the languages in use, the others that
// have a voice or a stored choice, and each language's voices in order.
namespace VoiceChoices {

// The primary subtags of the native and translation languages, once each.
QStringList languagesInUse(const QString &nativeLanguage, const QString &translationLanguage);

// The primary subtags of the stored choices and of the installed voices,
// without those in use, sorted by display name.
QStringList otherLanguages(const QMap<QString, QString> &storedVoices, const QList<NarrationVoice> &voices,
    const QStringList &inUse);

// The voices of a language: enhanced first, then by name, then by identifier.
QList<NarrationVoice> voicesOf(const QString &language, const QList<NarrationVoice> &voices);

// One entry of a language's picker: an empty value is the system's voice, a
// value without voice a stored voice that is not installed.
struct Choice {
    QString value;
    std::optional<NarrationVoice> voice;
    bool operator==(const Choice &) const = default;
};

// "Voix du système", then the stored voice when it is not installed, then
// the language's voices.
QList<Choice> pickerChoices(
    const QString &language, const std::optional<QString> &stored, const QList<NarrationVoice> &voices);

} // namespace VoiceChoices
