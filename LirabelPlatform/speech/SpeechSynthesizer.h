#pragma once

#include "LirabelPlatform/audio/AudioFailure.h"
#include "LirabelPlatform/speech/SpeechVoice.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// A speech engine that speaks one utterance at a time and reports, with the
// utterance's id, the word it is about to speak and the end of the utterance.
// Lives on the GUI thread; every signal arrives there.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT

public:
    // What to say, how fast (on the engine's rate scale) and with which voice.
    struct Utterance {
        QString text;
        double rate = 0;
        std::optional<QString> voiceIdentifier; // engine default when absent
    };

    using QObject::QObject;
    ~SpeechSynthesizer() override = default;

    // Starts speaking the utterance after the current one is dropped; returns its id.
    virtual quint64 speak(const Utterance &utterance) = 0;
    // Stops at once; nothing more is reported for the stopped utterance.
    virtual void stopSpeaking() = 0;
    // Stops the sound at the next word boundary.
    virtual void pauseSpeakingAtWordBoundary() = 0;
    // Goes on after a pause.
    virtual void continueSpeaking() = 0;
    // Whether speech is paused (also while waiting for the word boundary).
    virtual bool isPaused() const = 0;
    // Whether speech is heard now: an audio output is open and plays it.
    virtual bool isSounding() const { return false; }

    // Every voice the engine offers, in the engine's order.
    virtual QList<SpeechVoice> voices() const = 0;
    // Whether the engine has a voice with this identifier.
    virtual bool hasVoice(const QString &identifier) const;
    // The engine's voice for a language tag, if it has one.
    virtual std::optional<QString> voiceForLanguage(const QString &languageTag) const;

    // The engine's rate scale.
    virtual double minimumRate() const = 0;
    virtual double defaultRate() const = 0;
    virtual double maximumRate() const = 0;

signals:
    // The utterance is about to speak the UTF-16 range [location, location + length) of its text.
    void willSpeakRange(quint64 utteranceId, qsizetype location, qsizetype length);
    // The utterance was spoken to its end.
    void didFinish(quint64 utteranceId);
    // The first synthesised audio of the utterance is ready.
    void firstAudio(quint64 utteranceId);
    // The utterance cannot be heard (no audio output, among others); it was dropped.
    void didFail(quint64 utteranceId, AudioFailure failure);
};
