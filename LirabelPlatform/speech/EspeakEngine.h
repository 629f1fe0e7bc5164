#pragma once

#include "LirabelPlatform/speech/SpeechVoice.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PcmStream;

// espeak-ng keeps global state, so one worker thread per process owns it:
// every call into the library runs there, one job after another.
class EspeakEngine
{
public:
    // A word as the engine reports it: where it starts in the audio and where
    // it starts in the text, counted in Unicode code points.
    struct WordEvent {
        double audioSeconds = 0;
        int codePointStart = 0;
    };

    // What the engine hands back while it synthesises one text. Called on the
    // worker thread.
    struct Sink {
        std::shared_ptr<PcmStream> pcm;                 // receives the samples
        std::function<void(std::vector<WordEvent>)> words; // each batch of word events
        std::function<void()> firstAudio;              // once, with the first samples
        std::function<void(bool cancelled)> done;      // after the last samples
    };

    // The shared engine, started on first use.
    static EspeakEngine &shared();

    // The sample rate of the engine's 16-bit mono output, 0 when espeak-ng is unusable.
    int sampleRate();

    // The installed voices as last listed (at start, then by relistVoices).
    QList<SpeechVoice> voices();

    // Lists the installed voices again after the queued jobs (espeak-ng
    // sends no notice of a new voice); then calls done on the worker thread.
    void relistVoices(std::function<void()> done);

    // Queues a synthesis; cancelled makes it stop between two buffers.
    void synthesize(const QString &text, const QString &voice, int wordsPerMinute, Sink sink,
                    std::shared_ptr<std::atomic_bool> cancelled);

    ~EspeakEngine();

private:
    EspeakEngine();
    void run();
    void post(std::function<void()> job);
    void initializeOnWorker();
    void listVoicesOnWorker();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_quit = false;
    std::thread m_thread;

    std::mutex m_infoMutex;
    std::condition_variable m_infoReady;
    bool m_initialized = false;
    int m_sampleRate = 0;
    QList<SpeechVoice> m_voices;
};
