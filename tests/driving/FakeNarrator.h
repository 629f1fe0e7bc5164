/*
 * Plays the part of a voice without sound or timers: commands are logged in lists, and the state
 * changes within the call. start(), pause(), resume() and stop() move the state as a run would,
 * whereas next(), previous(), skip() and seek() are just logged. A test that needs their effect
 * sets index or calls say() itself.
 */
#pragma once

#include "LirabelUI/narration/Narrator.h"

#include <QStringList>

// A narrator that records what it is asked and reports the states the test gives it.
class FakeNarrator : public Narrator
{
    Q_OBJECT

public:
    QList<std::optional<QString>> starts;
    QStringList calls;
    QList<double> rates;
    QList<std::optional<QString>> voiceWrites;
    QList<NarrationVoice> offered;
    bool seeking = false;
    int index = 0;

    int currentIndex() const override { return index; }
    double rate() const override { return rates.isEmpty() ? 1.0 : rates.last(); }
    void setRate(double r) override { rates.append(r); }
    std::optional<QString> voiceIdentifier() const override
    {
        return voiceWrites.isEmpty() ? std::nullopt : voiceWrites.last();
    }
    void setVoiceIdentifier(const std::optional<QString> &v) override { voiceWrites.append(v); }
    QList<NarrationVoice> voices() const override { return offered; }
    void start(const std::optional<QString> &locator) override
    {
        // Kept apart from calls, so a test can compare calls with { "previous" } although the
        // narrator was started first.
        starts.append(locator);
        // start("s2") speaks "Phrase" at s2; without a locator it speaks at "0".
        say("Phrase", locator.value_or("0"));
    }
    void pause() override
    {
        calls << "pause";
        // With no utterance, as when idle, the call is logged but the state stays as it is.
        if (const auto *u = state().utterance())
            setState(NarrationState::paused(*u));
    }
    void resume() override
    {
        calls << "resume";
        if (const auto *u = state().utterance())
            setState(NarrationState::speaking(*u));
    }
    void stop() override
    {
        calls << "stop";
        setState(NarrationState::idle());
    }
    void next() override { calls << "next"; }
    void previous() override { calls << "previous"; }
    bool supportsSeeking() const override { return seeking; }
    void skip(double s) override { calls << QStringLiteral("skip %1").arg(s); }
    void seek(double s) override { calls << QStringLiteral("seek %1").arg(s); }

    // Reports speaking a text at a locator (absent when locator is empty).
    void say(const QString &text, const QString &locator, std::optional<double> progression = std::nullopt)
    {
        NarrationState::Utterance u;
        u.text = text;
        if (!locator.isEmpty())
            u.locator = locator;
        u.progression = progression;
        setState(NarrationState::speaking(u));
    }
    void report(const NarrationState &s) { setState(s); }
};
