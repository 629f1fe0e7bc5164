/*
 * Turns a list of text segments into speech, one synthesizer utterance at a time, and publishes
 * what happens as narration states. speakCurrent() is the one place that hands text to the
 * synthesizer; the methods that move or restart the narration set m_index and then call it. The id
 * that speak() returns is kept in m_utteranceId, and reports with another id are dropped, so an
 * utterance that was cut cannot move the narration on. Methods that cut the speech of a living
 * narrator therefore set the id to 0 as well. When an utterance finishes, the next segment follows
 * until the list is used up.
 */
#include "LirabelUI/narration/SystemNarrator.h"

#include "LirabelPlatform/speech/EspeakEngine.h"
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "LirabelPlatform/speech/SpeechSynthesizer.h"
#include "LirabelUI/narration/NarrationFailure.h"
#include "LirabelUI/narration/SentenceSegmenter.h"

#include <QCoreApplication>
#include <QPointer>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// True when name starts with the English name of the tag's language, as
// espeak-ng names its language voices ("French (Belgium)").
bool namedAfterLanguageInEnglish(const QString &name, const QString &languageTag)
{
    const QString primary = NarrationVoice::primarySubtag(languageTag);
    if (primary.isEmpty())
        return false;
    icu::UnicodeString english;
    icu::Locale(primary.toUtf8().constData()).getDisplayLanguage(icu::Locale::getEnglish(), english);
    const QString language = QString(reinterpret_cast<const QChar *>(english.getBuffer()), english.length());
    // ICU gives back the code itself for a language it has no name for, so a name equal to the
    // subtag counts as no match. Underscores are read as spaces, which lets a voice name written
    // with them match a language name of several words.
    return language.compare(primary, Qt::CaseInsensitive) != 0
        && QString(name).replace(u'_', u' ').startsWith(language, Qt::CaseInsensitive);
}

// A voice named after its language in English reads as that language's
// French name; a voice with a name of its own keeps it.
NarrationVoice toNarrationVoice(const SpeechVoice &voice)
{
    const QString french = NarrationVoice::languageName(voice.language);
    const bool rename = !french.isEmpty() && namedAfterLanguageInEnglish(voice.name, voice.language);
    return {voice.identifier, rename ? french : voice.name, voice.language, voice.isEnhanced};
}

// A base-10 integer with an optional sign, nothing else.
std::optional<qint64> parseInteger(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars() reads a minus sign but refuses a plus, so a leading plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    qint64 value = 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    // from_chars() stops at the first character it cannot read, so rest must have reached the end:
    // "12" passes, while "12a", "+" and the empty string do not. A number too large for qint64
    // comes back as an error.
    if (error != std::errc() || rest != end || begin == end || text.size() != bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

SystemNarrator::SystemNarrator(const QList<NarrationSegment> &segments, const QString &language,
                               std::unique_ptr<SpeechSynthesizer> synthesizer, QObject *parent)
    : Narrator(parent), m_segments(segments), m_language(language),
      m_synthesizer(synthesizer ? std::move(synthesizer) : std::make_unique<EspeakSpeechSynthesizer>())
{
    connect(m_synthesizer.get(), &SpeechSynthesizer::willSpeakRange, this, &SystemNarrator::willSpeak);
    connect(m_synthesizer.get(), &SpeechSynthesizer::didFinish, this, &SystemNarrator::didFinishUtterance);
    connect(m_synthesizer.get(), &SpeechSynthesizer::didFail, this, &SystemNarrator::didFailUtterance);
}

SystemNarrator::~SystemNarrator()
{
    // Disconnected first, so that nothing stopSpeaking() reports can reach a narrator that is
    // being destroyed.
    disconnect(m_synthesizer.get(), nullptr, this, nullptr);
    m_synthesizer->stopSpeaking();
}

std::unique_ptr<SystemNarrator> SystemNarrator::fromText(const QString &text, const QString &language,
                                                         std::unique_ptr<SpeechSynthesizer> synthesizer)
{
    const QStringList sentences = SentenceSegmenter::sentences(text, QLocale(language));
    QList<NarrationSegment> segments;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        NarrationSegment segment;
        segment.text = sentences[i];
        segment.locator = QString::number(i);
        // Five sentences get 0, 0.25, 0.5, 0.75 and 1. A lone sentence gets 0, since size() - 1
        // would then be a division by zero.
        segment.progression = sentences.size() >= 2 ? double(i) / double(sentences.size() - 1) : 0.0;
        segments.append(segment);
    }
    return std::make_unique<SystemNarrator>(segments, language, std::move(synthesizer));
}

QList<NarrationVoice> SystemNarrator::availableVoices()
{
    QList<NarrationVoice> voices;
    for (const SpeechVoice &voice : EspeakEngine::shared().voices())
        voices.append(toNarrationVoice(voice));
    return voices;
}

void SystemNarrator::refreshAvailableVoices(QObject *context, std::function<void()> done)
{
    // The callback only queues a call to the application object's thread. The guard is looked at
    // there, just before done runs, so a context deleted while the call waited drops it; with a
    // null context done never runs.
    EspeakEngine::shared().relistVoices([guard = QPointer<QObject>(context), done = std::move(done)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done] {
                if (guard)
                    done();
            },
            Qt::QueuedConnection);
    });
}

QList<NarrationVoice> SystemNarrator::voices() const
{
    QList<NarrationVoice> voices;
    for (const SpeechVoice &voice : m_synthesizer->voices())
        voices.append(toNarrationVoice(voice));
    return voices;
}

double SystemNarrator::utteranceRate(double speed) const
{
    const double minimum = m_synthesizer->minimumRate();
    const double normal = m_synthesizer->defaultRate();
    const double maximum = m_synthesizer->maximumRate();
    // A speed that is not finite counts as 1. With a default rate of 100 and a maximum of 300,
    // speed 0.5 gives 50, speed 2 gives 200 and speed 3 gives 300; the last clamp then lifts a
    // slow rate to the synthesizer's minimum.
    const double s = std::isfinite(speed) ? std::clamp(speed, 0.5, 3.0) : 1.0;
    const double rate = s <= 1.0 ? normal * s : normal + (s - 1.0) * 0.5 * (maximum - normal);
    return std::clamp(rate, minimum, maximum);
}

std::optional<QString> SystemNarrator::currentVoice() const
{
    std::optional<QString> wanted;
    if (m_index >= 0 && m_index < m_segments.size() && m_segments[m_index].voiceIdentifier)
        wanted = m_segments[m_index].voiceIdentifier;
    else
        wanted = m_voiceIdentifier;
    // Only the voice picked above is tried: a segment whose own voice is missing falls to the
    // language's voice, not to the narrator's.
    if (wanted && m_synthesizer->hasVoice(*wanted))
        return wanted;
    return m_synthesizer->voiceForLanguage(m_language);
}

// The index must lie within m_segments, as it is not checked here. The spoken range is left unset;
// willSpeak() fills it in word by word.
NarrationState::Utterance SystemNarrator::utteranceFor(int index) const
{
    const NarrationSegment &segment = m_segments[index];
    NarrationState::Utterance utterance;
    utterance.text = segment.text;
    utterance.locator = segment.locator;
    utterance.progression = segment.progression;
    return utterance;
}

void SystemNarrator::speakCurrent()
{
    if (m_index < 0 || m_index >= m_segments.size()) {
        m_utteranceId = 0;
        setState(NarrationState::finished());
        return;
    }
    const SpeechSynthesizer::Utterance utterance{m_segments[m_index].text, utteranceRate(m_rate), currentVoice()};
    // The state turns to speaking before the text is handed over, because willSpeak() and
    // didFinishUtterance() ignore reports that come in any other state.
    setState(NarrationState::speaking(utteranceFor(m_index)));
    m_utteranceId = m_synthesizer->speak(utterance);
}

int SystemNarrator::startIndex(const std::optional<QString> &locator) const
{
    if (!locator)
        return 0;
    // An exact match wins over any reading as a number, so the locators fromText() gives lead
    // straight to their own sentences.
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].locator == locator)
            return int(i);
    const std::optional<qint64> number = parseInteger(*locator);
    if (!number)
        return 0;
    // Page locators: a page with no segment of its own starts at the next page
    // that has one, never at the sentence whose index happens to equal it.
    bool anyPage = false;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const auto page = m_segments[i].locator ? parseInteger(*m_segments[i].locator) : std::nullopt;
        if (!page)
            continue;
        anyPage = true;
        // The first match in list order is taken, which counts on page numbers that rise. With
        // pages 3, 5 and 9, "6" starts at page 9, and "12" falls through to the last segment.
        if (*page >= *number)
            return int(i);
    }
    if (anyPage)
        return int(m_segments.size() - 1);
    // With no numeric locator in the list, the number is taken as an index and held inside it. The
    // clamp needs at least one segment, which start() checks before it asks.
    return int(std::clamp<qint64>(*number, 0, m_segments.size() - 1));
}

void SystemNarrator::start(const std::optional<QString> &locator)
{
    if (m_segments.isEmpty()) {
        setState(NarrationState::finished());
        return;
    }
    m_index = startIndex(locator);
    speakCurrent();
}

void SystemNarrator::pause()
{
    if (!state().isSpeaking())
        return;
    // m_utteranceId is kept here, unlike in pauseAtOnce(): the synthesizer may still hold the
    // sentence, and its reports must count again after resume().
    m_synthesizer->pauseSpeakingAtWordBoundary();
    setState(NarrationState::paused(*state().utterance()));
}

void SystemNarrator::pauseAtOnce()
{
    if (!state().isSpeaking())
        return;
    // Cut now, not at the end of the word; the synthesizer lets go of the
    // sentence, so resume() says it again from its start.
    m_synthesizer->stopSpeaking();
    m_utteranceId = 0;
    setState(NarrationState::paused(*state().utterance()));
}

void SystemNarrator::resume()
{
    if (!state().isPaused())
        return;
    // A synthesizer that holds nothing, as after pauseAtOnce(), cannot go on from a word, so the
    // sentence is spoken anew.
    if (m_synthesizer->isPaused()) {
        m_synthesizer->continueSpeaking();
        setState(NarrationState::speaking(*state().utterance()));
    } else {
        speakCurrent();
    }
}

void SystemNarrator::stop()
{
    // m_index stays where it is; a later start() picks its own.
    m_synthesizer->stopSpeaking();
    m_utteranceId = 0;
    setState(NarrationState::idle());
}

void SystemNarrator::next()
{
    m_synthesizer->stopSpeaking();
    m_utteranceId = 0;
    speakNextOrFinish();
}

bool SystemNarrator::appendSegments(const QList<NarrationSegment> &segments)
{
    // After the end the narration is over; a new start speaks the longer list.
    if (state().kind() == NarrationState::Kind::finished)
        return false;
    // speakNextOrFinish() reads the size when an utterance ends, so segments added during the last
    // sentence are still spoken.
    m_segments.append(segments);
    return true;
}

void SystemNarrator::speakNextOrFinish()
{
    if (m_index + 1 < m_segments.size()) {
        ++m_index;
        speakCurrent();
    } else {
        // The index stays on the last segment, so previous() after the end speaks the one before
        // it.
        setState(NarrationState::finished());
    }
}

void SystemNarrator::previous()
{
    m_synthesizer->stopSpeaking();
    m_utteranceId = 0;
    // On the first segment the index stays at 0 and that segment is spoken again from its start.
    m_index = std::max(0, m_index - 1);
    speakCurrent();
}

// Rate and voice are handed over with each utterance, so a change is heard at once only if the
// sentence is spoken again. In other states the new value waits for the next utterance.
void SystemNarrator::restartIfSpeaking()
{
    if (!state().isSpeaking())
        return;
    m_synthesizer->stopSpeaking();
    m_utteranceId = 0;
    speakCurrent();
}

void SystemNarrator::setRate(double rate)
{
    m_rate = rate;
    restartIfSpeaking();
}

void SystemNarrator::setVoiceIdentifier(const std::optional<QString> &identifier)
{
    m_voiceIdentifier = identifier;
    restartIfSpeaking();
}

void SystemNarrator::willSpeak(quint64 utteranceId, qsizetype location, qsizetype length)
{
    // A report from an utterance that was cut belongs to nothing on screen now.
    if (utteranceId != m_utteranceId || !state().isSpeaking() || m_index < 0 || m_index >= m_segments.size())
        return;
    const qsizetype n = m_segments[m_index].text.size(); // UTF-16 length, like the offsets
    // Both ends are held inside the sentence: with 10 units of text, location 8 and length 5 give
    // 8 to 10. A negative length counts as 0.
    const qsizetype lower = std::clamp<qsizetype>(location, 0, n);
    const qsizetype upper = std::clamp<qsizetype>(location + std::max<qsizetype>(length, 0), 0, n);
    NarrationState::Utterance utterance = utteranceFor(m_index);
    if (upper >= lower)
        utterance.spokenRange = TextRange{lower, upper};
    setState(NarrationState::speaking(utterance));
}

void SystemNarrator::didFinishUtterance(quint64 utteranceId)
{
    if (utteranceId != m_utteranceId || !state().isSpeaking())
        return;
    // Cleared before moving on, so that after the last segment no id is left waiting for reports.
    m_utteranceId = 0;
    speakNextOrFinish();
}

void SystemNarrator::didFailUtterance(quint64 utteranceId, AudioFailure failure)
{
    // The state is not asked about here, so a failure that comes while paused is shown too.
    if (utteranceId != m_utteranceId)
        return;
    m_utteranceId = 0;
    // The narration stays on this sentence: playing again retries it.
    setState(NarrationState::failed(NarrationFailure::forSpeech(failure)));
}

bool SystemNarrator::isSounding() const
{
    // The state says speaking as soon as a sentence is handed over, so the synthesizer is asked as
    // well.
    return state().isSpeaking() && m_synthesizer->isSounding();
}
