#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/narration/Narrator.h"

// A narrator that "speaks" by being told to: start reports speaking on a
// segment, next advances, finish() reports finished. Grows like the speech
// narrator unless fixedList is set. Records nothing else.
class FakeNarrator : public Narrator
{
    Q_OBJECT
public:
    FakeNarrator(QList<NarrationSegment> segments, QList<NarrationVoice> voices = {}, QObject *parent = nullptr)
        : Narrator(parent), m_segments(std::move(segments)), m_voices(std::move(voices))
    {
    }

    const QList<NarrationSegment> &segments() const { return m_segments; }
    int currentIndex() const override { return m_index; }
    double rate() const override { return m_rate; }
    void setRate(double rate) override { m_rate = rate; }
    std::optional<QString> voiceIdentifier() const override { return m_voice; }
    void setVoiceIdentifier(const std::optional<QString> &identifier) override { m_voice = identifier; }
    QList<NarrationVoice> voices() const override { return m_voices; }

    void start(const std::optional<QString> &) override
    {
        m_index = 0;
        if (refusal)
            setState(NarrationState::failed(*refusal));
        else if (m_segments.isEmpty())
            setState(NarrationState::finished());
        else
            speak();
    }
    void pause() override
    {
        const NarrationState current = state();
        if (current.isSpeaking())
            setState(NarrationState::paused(*current.utterance()));
    }
    void resume() override
    {
        const NarrationState current = state();
        if (current.isPaused())
            setState(NarrationState::speaking(*current.utterance()));
    }
    void stop() override { setState(NarrationState::idle()); }
    void next() override
    {
        if (m_index + 1 >= m_segments.size()) {
            setState(NarrationState::finished());
            return;
        }
        ++m_index;
        speak();
    }
    void previous() override
    {
        m_index = std::max(0, m_index - 1);
        speak();
    }
    bool supportsSeeking() const override { return false; }
    void skip(double) override {}
    void seek(double) override {}
    bool appendSegments(const QList<NarrationSegment> &segments) override
    {
        if (fixedList || state().kind() == NarrationState::Kind::finished)
            return false;
        m_segments.append(segments);
        return true;
    }

    // Refuses to append, like a narrator over a fixed list.
    bool fixedList = false;
    // Fails at once with this message whenever it is started.
    std::optional<QString> refusal;

    // Jumps to a segment and speaks it (what a listener would reach in time).
    void speakAt(int index)
    {
        m_index = index;
        speak();
    }
    // The last segment has been heard.
    void finish() { setState(NarrationState::finished()); }
    // Narration cannot go on.
    void fail(const QString &message) { setState(NarrationState::failed(message)); }

private:
    void speak()
    {
        const NarrationSegment &segment = m_segments.at(m_index);
        setState(NarrationState::speaking({segment.text, segment.locator, segment.progression, {}, {}, {}}));
    }

    QList<NarrationSegment> m_segments;
    QList<NarrationVoice> m_voices;
    int m_index = 0;
    double m_rate = 1.0;
    std::optional<QString> m_voice;
};
