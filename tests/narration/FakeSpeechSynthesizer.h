/*
 * Stands in for a speech engine without speaking. speak() stores the utterance and hands out an
 * id, and the test then calls range(), finish() or fail() to send the signals an engine would send
 * for it. Stopping and pausing only change the counter and the flag, so no end is reported unless
 * the test does it.
 */
#pragma once

#include "LirabelPlatform/speech/SpeechSynthesizer.h"

// A synthesizer the test drives by hand: it records what it is asked to say
// and reports ranges and ends only when told to.
class FakeSpeechSynthesizer : public SpeechSynthesizer
{
    Q_OBJECT

public:
    QList<Utterance> spoken;
    QList<SpeechVoice> installed{{"fr-voice", "Amélie", "fr-FR", false},
                                 {"fr-ca-voice", "Chantal", "fr-CA", false},
                                 {"en-voice", "Alex", "en-US", true}};
    quint64 lastId = 0;
    bool paused = false;
    int stops = 0;

    quint64 speak(const Utterance &utterance) override
    {
        spoken.append(utterance);
        paused = false;
        // Ids start at 1, which leaves 0 free to mean the latest utterance in the helpers below.
        // Passing an older id imitates a signal that arrives late.
        return ++lastId;
    }
    void stopSpeaking() override
    {
        ++stops;
        paused = false;
    }
    void pauseSpeakingAtWordBoundary() override { paused = true; }
    void continueSpeaking() override { paused = false; }
    bool isPaused() const override { return paused; }
    QList<SpeechVoice> voices() const override { return installed; }
    double minimumRate() const override { return 80; }
    double defaultRate() const override { return 175; }
    double maximumRate() const override { return 450; }

    void range(qsizetype location, qsizetype length, quint64 id = 0)
    {
        emit willSpeakRange(id ? id : lastId, location, length);
    }
    void finish(quint64 id = 0) { emit didFinish(id ? id : lastId); }
    void fail(AudioFailure failure, quint64 id = 0) { emit didFail(id ? id : lastId, failure); }
};
