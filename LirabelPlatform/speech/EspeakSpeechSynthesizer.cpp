/*
 * Speaks one utterance at a time: EspeakEngine fills a PcmStream on its worker thread while
 * PcmPlayer plays it. The worker's reports are queued to this object's thread and matched against
 * the current utterance id. A timer compares the player's clock with the word times to send
 * willSpeakRange() and to pause at the start of a word. didFinish() is sent once synthesis and
 * playback have both ended and no pause is in force; dropping an utterance sends no signal of its
 * own.
 */
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"

#include "LirabelPlatform/audio/PcmPlayer.h"
#include "LirabelPlatform/audio/PcmStream.h"

#include <QPointer>

#include <espeak-ng/speak_lib.h>

#include <cmath>

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(QObject *parent)
    : SpeechSynthesizer(parent), m_player(new PcmPlayer(this))
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &EspeakSpeechSynthesizer::poll);
    connect(m_player, &PcmPlayer::finished, this, [this] {
        if (!m_current)
            return;
        // Playback may end before the queued report of finished synthesis arrives, so each side
        // sets its own flag and finishIfDone() acts on the later one.
        m_current->playbackDone = true;
        finishIfDone();
    });
    connect(m_player, &PcmPlayer::failed, this, [this](AudioFailure failure) {
        // An utterance nobody hears is not spoken: the narration is told, never moved on in silence.
        if (!m_current)
            return;
        // The id is saved because dropCurrent() clears m_current. Dropping before the signal lets
        // a receiver call speak() without its new utterance being dropped here.
        const quint64 id = m_current->id;
        dropCurrent();
        emit didFail(id, failure);
    });
}

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer()
{
    dropCurrent();
}

bool EspeakSpeechSynthesizer::isSounding() const
{
    return m_current && m_player->isSounding();
}

QList<SpeechVoice> EspeakSpeechSynthesizer::voices() const
{
    return EspeakEngine::shared().voices();
}

double EspeakSpeechSynthesizer::minimumRate() const { return espeakRATE_MINIMUM; }
double EspeakSpeechSynthesizer::defaultRate() const { return espeakRATE_NORMAL; }
double EspeakSpeechSynthesizer::maximumRate() const { return espeakRATE_MAXIMUM; }

// Turns a position in code points into a range of UTF-16 units, where a surrogate pair counts as
// two. In a text of one emoji, a space and "Hi!", position 2 is offset 3, and the range has length
// 2 without the exclamation mark. A position on a space or past the end gives length 0.
std::pair<qsizetype, qsizetype> EspeakSpeechSynthesizer::wordRange(const QString &text, int codePointStart)
{
    qsizetype offset = 0;
    for (int points = 0; points < codePointStart && offset < text.size(); ++points)
        offset += (text[offset].isHighSurrogate() && offset + 1 < text.size()) ? 2 : 1;
    qsizetype end = offset;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    // Keep closing punctuation out, as a reader expects of a spoken word.
    qsizetype trimmed = end;
    // At least one character is kept, so a lone "..." becomes "." and not an empty range. An
    // apostrophe stops the trimming, which keeps an elided form such as "l'" whole.
    while (trimmed > offset + 1 && text[trimmed - 1].isPunct() && text[trimmed - 1] != u'\'')
        --trimmed;
    return {offset, trimmed - offset};
}

quint64 EspeakSpeechSynthesizer::speak(const Utterance &utterance)
{
    dropCurrent();
    EspeakEngine &engine = EspeakEngine::shared();
    const quint64 id = ++m_lastId;
    Current current;
    current.id = id;
    current.text = utterance.text;
    current.cancelled = std::make_shared<std::atomic_bool>(false);
    m_current = std::move(current);
    m_paused = false;
    m_pauseAt.reset();

    // The first call waits here for the engine to start. A rate of 0 from an unusable engine is
    // raised to 8000 so that the stream still has a real rate; the engine then closes it without
    // samples.
    auto stream = PcmStream::create(std::max(engine.sampleRate(), 8000));
    QPointer<EspeakSpeechSynthesizer> self(this);
    EspeakEngine::Sink sink;
    sink.pcm = stream;
    // Every report carries the utterance id; a report for an older one is dropped.
    sink.words = [self, id](std::vector<EspeakEngine::WordEvent> events) {
        // The sink runs on the worker thread; queuing the call means m_current is used only on
        // this object's thread.
        QMetaObject::invokeMethod(self, [self, id, events] {
            if (self)
                self->addWords(id, events);
        }, Qt::QueuedConnection);
    };
    sink.firstAudio = [self, id] {
        QMetaObject::invokeMethod(self, [self, id] {
            if (self && self->m_current && self->m_current->id == id)
                emit self->firstAudio(id);
        }, Qt::QueuedConnection);
    };
    // The cancelled flag can be ignored: a dropped utterance is no longer current and fails the id
    // check.
    sink.done = [self, id](bool) {
        QMetaObject::invokeMethod(self, [self, id] {
            if (self && self->m_current && self->m_current->id == id) {
                self->m_current->synthesisDone = true;
                self->finishIfDone();
            }
        }, Qt::QueuedConnection);
    };
    // A rate that is not finite falls back to the normal one. Others are clamped before rounding,
    // so the conversion to int can't overflow: 175.6 becomes 176. The engine narrows the result to
    // its own range.
    const int wordsPerMinute = std::isfinite(utterance.rate) ? int(std::lround(std::clamp(utterance.rate, 1.0, 1000.0)))
                                                             : espeakRATE_NORMAL;
    engine.synthesize(utterance.text, utterance.voiceIdentifier.value_or(QString()), wordsPerMinute, std::move(sink),
                      m_current->cancelled);
    m_player->play(stream);
    m_poll.start();
    return id;
}

void EspeakSpeechSynthesizer::dropCurrent()
{
    if (m_current) {
        // The worker shares ownership of the flag, so it can still read it after m_current is
        // gone.
        m_current->cancelled->store(true);
        m_current.reset();
    }
    m_poll.stop();
    m_pauseAt.reset();
    m_paused = false;
    // With m_current already empty, a finished or failed signal caused by stopping would be
    // ignored.
    m_player->stop();
}

void EspeakSpeechSynthesizer::stopSpeaking()
{
    dropCurrent();
}

void EspeakSpeechSynthesizer::pauseSpeakingAtWordBoundary()
{
    if (!m_current || m_paused)
        return;
    m_paused = true;
    const double now = m_player->currentTime();
    const auto &words = m_current->words;
    for (size_t i = m_current->nextWord; i < words.size(); ++i) {
        // The pause is only planned here and poll() carries it out. At 1.20 seconds, with words at
        // 1.00 and 1.35, the sound runs on to 1.35.
        if (words[i].audioSeconds > now) {
            m_pauseAt = words[i].audioSeconds;
            return;
        }
    }
    // No later word known: the boundary is here.
    m_player->setPaused(true);
}

void EspeakSpeechSynthesizer::continueSpeaking()
{
    if (!m_current || !m_paused)
        return;
    m_paused = false;
    // Also calls off a planned pause that playback has not reached yet.
    m_pauseAt.reset();
    m_player->setPaused(false);
    // An utterance paused while its last sound played out ends now, once the
    // caller has taken the continuation.
    QMetaObject::invokeMethod(this, &EspeakSpeechSynthesizer::finishIfDone, Qt::QueuedConnection);
}

void EspeakSpeechSynthesizer::addWords(quint64 id, const std::vector<EspeakEngine::WordEvent> &events)
{
    if (!m_current || m_current->id != id)
        return;
    for (const EspeakEngine::WordEvent &event : events) {
        const auto [location, length] = wordRange(m_current->text, event.codePointStart);
        // An event on a space or past the end of the text has no word to report.
        if (length <= 0)
            continue;
        m_current->words.push_back({event.audioSeconds, location, length});
    }
    // Playback may already have reached these words, so they are checked now and not at the next
    // tick.
    poll();
}

void EspeakSpeechSynthesizer::poll()
{
    if (!m_current)
        return;
    const double now = m_player->currentTime();
    // The margin makes the pause come up to 10 ms early instead of a tick into the next word. It
    // is wider than the 5 ms used for reporting, so the word at the boundary is not announced
    // before the pause.
    if (m_pauseAt && now + 0.01 >= *m_pauseAt) {
        m_pauseAt.reset();
        m_player->setPaused(true);
    }
    // Words are still reported while a pause is only planned. Once it is in force, the next word
    // waits for continueSpeaking().
    if (!m_paused || m_pauseAt)
        reportWordsUpTo(now);
}

void EspeakSpeechSynthesizer::reportWordsUpTo(double seconds)
{
    const quint64 id = m_current->id;
    // A receiver of willSpeakRange() may stop or start speech, so the utterance is checked again
    // on each round. The word is copied and nextWord advanced before the signal for the same
    // reason.
    while (m_current && m_current->id == id && m_current->nextWord < m_current->words.size()
           && m_current->words[m_current->nextWord].audioSeconds <= seconds + 0.005) {
        const Word word = m_current->words[m_current->nextWord++];
        emit willSpeakRange(id, word.location, word.length);
    }
}

void EspeakSpeechSynthesizer::finishIfDone()
{
    // A paused utterance stays paused at its end until it is continued.
    if (!m_current || !m_current->synthesisDone || !m_current->playbackDone || m_paused)
        return;
    const quint64 id = m_current->id;
    // Words not reported yet were heard before the end.
    reportWordsUpTo(std::numeric_limits<double>::infinity());
    if (!m_current || m_current->id != id)
        return;
    // Cleared before the signal, so a receiver of didFinish() can start the next utterance at once
    // and have it left alone.
    m_current.reset();
    m_poll.stop();
    emit didFinish(id);
}
