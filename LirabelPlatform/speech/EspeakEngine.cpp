/*
 * Runs espeak-ng on one worker thread fed by a job queue. The first job starts the library and
 * publishes the sample rate and the voices, for which sampleRate() and voices() wait. A synthesis
 * job points g_active at its own state and stays in espeak_Synth() while onSynthesis() passes
 * samples and word events to the caller's Sink. m_mutex guards the queue, m_infoMutex the
 * published values.
 */
#include "LirabelPlatform/speech/EspeakEngine.h"

#include "LirabelPlatform/audio/PcmStream.h"

#include <QStringList>

#include <espeak-ng/speak_lib.h>

namespace {

// The job being synthesised; only the worker thread touches it.
struct ActiveSynthesis {
    EspeakEngine::Sink *sink = nullptr;
    std::atomic_bool *cancelled = nullptr;
    int sampleRate = 22050;
    bool sentAudio = false;
};
// Set just for the length of espeak_Synth(), whose callback finds its job here.
ActiveSynthesis *g_active = nullptr;

int onSynthesis(short *samples, int count, espeak_EVENT *events)
{
    ActiveSynthesis *active = g_active;
    if (!active)
        return 1;
    if (active->cancelled->load())
        return 1; // makes espeak-ng abandon the text
    std::vector<EspeakEngine::WordEvent> words;
    for (espeak_EVENT *event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        // Milliseconds become seconds and positions counted from 1 become indexes from 0: audio
        // position 1500 and text position 7 give 1.5 and 6. A position of 0 stays 0.
        if (event->type == espeakEVENT_WORD)
            words.push_back({event->audio_position / 1000.0, std::max(event->text_position - 1, 0)});
    }
    if (!words.empty() && active->sink->words)
        active->sink->words(std::move(words));
    // espeak-ng also calls back without samples, as at the end of the text.
    if (samples && count > 0) {
        active->sink->pcm->append(reinterpret_cast<const int16_t *>(samples), count);
        if (!active->sentAudio) {
            active->sentAudio = true;
            if (active->sink->firstAudio)
                active->sink->firstAudio();
        }
    }
    return 0;
}

// espeak-ng writes "fr" or "en-gb-x-rp"; tags read better as "en-GB-x-rp".
QString languageTag(const char *espeakLanguage)
{
    QStringList parts = QString::fromUtf8(espeakLanguage).split(u'-');
    // Starting at 1 leaves the language itself in lower case, and stopping at "x" keeps a
    // two-letter part after it, such as "rp", unchanged.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i] == QLatin1String("x"))
            break;
        if (parts[i].size() == 2)
            parts[i] = parts[i].toUpper();
    }
    return parts.join(u'-');
}

} // namespace

EspeakEngine &EspeakEngine::shared()
{
    static EspeakEngine engine;
    return engine;
}

EspeakEngine::EspeakEngine()
    : m_thread([this] { run(); })
{
    // Posted from the body, when every member exists. The thread is already running by then, but
    // until a job arrives it uses only the queue members declared before m_thread.
    post([this] { initializeOnWorker(); });
}

EspeakEngine::~EspeakEngine()
{
    {
        // Taking the lock keeps the worker from missing the flag between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void EspeakEngine::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void EspeakEngine::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            // Quitting comes before the queue, so jobs still waiting at shutdown are dropped
            // without being run.
            if (m_quit)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The lock is released here, so other threads, and the job itself, can post while it runs.
        job();
    }
    if (m_sampleRate > 0)
        espeak_Terminate();
}

void EspeakEngine::initializeOnWorker()
{
    // 60 ms buffers: the first audio is ready soon after a synthesis starts.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 60, nullptr, 0);
    if (rate > 0)
        espeak_SetSynthCallback(onSynthesis);
    {
        std::lock_guard lock(m_infoMutex);
        // A failed start returns a negative number; it is stored as 0, which the rest of the class
        // takes as unusable.
        m_sampleRate = std::max(rate, 0);
    }
    // The voices are listed before m_initialized is set, so a caller waiting in voices() wakes to
    // a filled list.
    listVoicesOnWorker();
    std::lock_guard lock(m_infoMutex);
    m_initialized = true;
    m_infoReady.notify_all();
}

void EspeakEngine::listVoicesOnWorker()
{
    QList<SpeechVoice> voices;
    bool usable = false;
    {
        std::lock_guard lock(m_infoMutex);
        usable = m_sampleRate > 0;
    }
    // espeak-ng reads its voice folders again on every call.
    for (const espeak_VOICE **voice = usable ? espeak_ListVoices(nullptr) : nullptr; voice && *voice; ++voice) {
        const char *languages = (*voice)->languages;
        // The list starts with a priority byte, then the language text.
        const QString language = languages && languages[0] ? languageTag(languages + 1) : QString();
        voices.append({QString::fromUtf8((*voice)->identifier), QString::fromUtf8((*voice)->name), language, false});
    }
    // The list is built without the lock, so readers are held up only while it is handed over.
    std::lock_guard lock(m_infoMutex);
    m_voices = voices;
}

void EspeakEngine::relistVoices(std::function<void()> done)
{
    post([this, done = std::move(done)] {
        listVoicesOnWorker();
        if (done)
            done();
    });
}

int EspeakEngine::sampleRate()
{
    std::unique_lock lock(m_infoMutex);
    // Blocks the caller until the first job has ended, whether or not espeak-ng started.
    m_infoReady.wait(lock, [this] { return m_initialized; });
    return m_sampleRate;
}

QList<SpeechVoice> EspeakEngine::voices()
{
    std::unique_lock lock(m_infoMutex);
    m_infoReady.wait(lock, [this] { return m_initialized; });
    return m_voices;
}

void EspeakEngine::synthesize(const QString &text, const QString &voice, int wordsPerMinute, Sink sink,
                              std::shared_ptr<std::atomic_bool> cancelled)
{
    post([this, text, voice, wordsPerMinute, sink = std::move(sink), cancelled]() mutable {
        if (cancelled->load() || m_sampleRate <= 0) {
            // A job that never starts still closes its stream and calls done, so whoever waits for
            // either is released.
            sink.pcm->finish();
            if (sink.done)
                sink.done(true);
            return;
        }
        if (!voice.isEmpty())
            espeak_SetVoiceByName(voice.toUtf8().constData());
        espeak_SetParameter(espeakRATE, std::clamp(wordsPerMinute, int(espeakRATE_MINIMUM), int(espeakRATE_MAXIMUM)), 0);
        // Wide characters: the engine then counts positions in code points.
        const std::wstring asWide = text.toStdWString();
        std::vector<wchar_t> wide(asWide.begin(), asWide.end());
        wide.push_back(0);
        // A local can serve as the active job because output is synchronous: espeak_Synth()
        // returns once the text is finished or abandoned.
        ActiveSynthesis active{&sink, cancelled.get(), m_sampleRate, false};
        g_active = &active;
        // The size is in bytes and includes the closing zero: two characters with a 4-byte wchar_t
        // make 12.
        espeak_Synth(wide.data(), wide.size() * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                     espeakCHARS_WCHAR, nullptr, nullptr);
        g_active = nullptr;
        sink.pcm->finish();
        if (sink.done)
            sink.done(cancelled->load());
    });
}
