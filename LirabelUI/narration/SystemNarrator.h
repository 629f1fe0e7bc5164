#pragma once

#include "LirabelPlatform/speech/SpeechSynthesizer.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/narration/Narrator.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

// Speaks text segments one utterance per segment with the speech synthesizer,
// reporting the word being spoken. Cannot seek inside speech.
class SystemNarrator : public Narrator
{
    Q_OBJECT

public:
    // Speaks through synthesizer, or through espeak-ng when none is given.
    SystemNarrator(const QList<NarrationSegment> &segments, const QString &language,
                   std::unique_ptr<SpeechSynthesizer> synthesizer = nullptr, QObject *parent = nullptr);
    ~SystemNarrator() override;

    // One segment per sentence of text, located "0", "1", ... with progressions spread over 0 to 1.
    static std::unique_ptr<SystemNarrator> fromText(const QString &text, const QString &language,
                                                    std::unique_ptr<SpeechSynthesizer> synthesizer = nullptr);

    // Every voice espeak-ng offers, in its order.
    static QList<NarrationVoice> availableVoices();
    // Has espeak-ng read its voices again (one may have been installed since),
    // then calls done on the GUI thread unless context is gone by then.
    static void refreshAvailableVoices(QObject *context, std::function<void()> done);

    int currentIndex() const override { return m_index; }
    double rate() const override { return m_rate; }
    void setRate(double rate) override;
    std::optional<QString> voiceIdentifier() const override { return m_voiceIdentifier; }
    void setVoiceIdentifier(const std::optional<QString> &identifier) override;
    QList<NarrationVoice> voices() const override;
    void start(const std::optional<QString> &locator) override;
    void pause() override;
    void pauseAtOnce() override;
    void resume() override;
    void stop() override;
    void next() override;
    void previous() override;
    bool isSounding() const override;
    bool supportsSeeking() const override { return false; }
    void skip(double) override {}
    void seek(double) override {}
    bool appendSegments(const QList<NarrationSegment> &segments) override;

    const QList<NarrationSegment> &segments() const { return m_segments; }
    QString language() const { return m_language; }

    // Moves to a segment without speaking (the voice preview sets 0, then speaks).
    void setIndex(int index) { m_index = index; }

    // Speaks the segment at the current index from its start; finished when there is none.
    void speakCurrent();

    // The synthesizer rate for a speed factor: clamped to 0.5 ... 3, the default
    // rate at 1, rising linearly to the maximum at 3.
    double utteranceRate(double speed) const;

    // The voice the next utterance gets: the segment's, else the narrator's,
    // when the synthesizer has it; else the language's; else the engine default.
    std::optional<QString> currentVoice() const;

    // The index start() resolves a locator to.
    int startIndex(const std::optional<QString> &locator) const;

private:
    // Speaks the segment after the current one, or ends the narration after the last.
    void speakNextOrFinish();
    NarrationState::Utterance utteranceFor(int index) const;
    void restartIfSpeaking();
    void willSpeak(quint64 utteranceId, qsizetype location, qsizetype length);
    void didFinishUtterance(quint64 utteranceId);
    void didFailUtterance(quint64 utteranceId, AudioFailure failure);

    QList<NarrationSegment> m_segments;
    QString m_language;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    double m_rate = 1.0;
    std::optional<QString> m_voiceIdentifier;
    int m_index = 0;
    quint64 m_utteranceId = 0; // the utterance whose reports count; 0 for none
};
