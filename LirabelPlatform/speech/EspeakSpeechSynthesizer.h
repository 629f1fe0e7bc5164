#pragma once

#include "LirabelPlatform/speech/EspeakEngine.h"
#include "LirabelPlatform/speech/SpeechSynthesizer.h"

#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class PcmPlayer;

// The speech synthesizer over espeak-ng: the shared engine synthesises each
// utterance to PCM on its worker, a PcmPlayer plays it as it comes, and each
// word is reported when playback reaches it.
class EspeakSpeechSynthesizer : public SpeechSynthesizer
{
    Q_OBJECT

public:
    explicit EspeakSpeechSynthesizer(QObject *parent = nullptr);
    ~EspeakSpeechSynthesizer() override;

    quint64 speak(const Utterance &utterance) override;
    void stopSpeaking() override;
    void pauseSpeakingAtWordBoundary() override;
    void continueSpeaking() override;
    bool isPaused() const override { return m_paused && m_current.has_value(); }
    bool isSounding() const override;
    QList<SpeechVoice> voices() const override;
    double minimumRate() const override;
    double defaultRate() const override;
    double maximumRate() const override;

    // The UTF-16 range of the word that starts at a code point of text: up to
    // the next white space, without trailing punctuation; empty at white space.
    static std::pair<qsizetype, qsizetype> wordRange(const QString &text, int codePointStart);

private:
    struct Word {
        double audioSeconds;
        qsizetype location;
        qsizetype length;
    };
    struct Current {
        quint64 id = 0;
        QString text;
        std::shared_ptr<std::atomic_bool> cancelled;
        std::vector<Word> words;
        size_t nextWord = 0;
        bool synthesisDone = false;
        bool playbackDone = false;
    };

    void addWords(quint64 id, const std::vector<EspeakEngine::WordEvent> &events);
    void poll();
    void reportWordsUpTo(double seconds);
    void finishIfDone();
    void dropCurrent();

    PcmPlayer *m_player;
    QTimer m_poll;
    std::optional<Current> m_current;
    quint64 m_lastId = 0;
    bool m_paused = false;
    std::optional<double> m_pauseAt;
};
