/*
 * Takes a passage from selection to displayed result. translate looks it up in the cache and
 * recognises its language on a worker, then applyLookup, back on the object's thread, shows a
 * cached text, refuses, or publishes a request by setting the pending text and raising the token.
 * The answer returns through finish or fail, which change what is shown only if that passage is
 * still pending. Two generation counters, one for lookups and one for status queries, discard
 * results that a later call has overtaken.
 */
#include "LirabelUI/translation/SentenceTranslator.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"
#include "LirabelUI/core/PassageText.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/translation/LanguageDetection.h"

#include <QtConcurrent>

// Part of the cache key, so lookups and stores must use the same value; changing it would leave
// existing entries unfound.
QString SentenceTranslator::engineID()
{
    return QStringLiteral("apple.translation");
}

SentenceTranslator::SentenceTranslator(std::shared_ptr<TranslationCache> cache,
    const QString &targetLanguageCode, std::shared_ptr<OnDeviceTranslator> translator, QObject *parent)
    : QObject(parent)
    , m_cache(std::move(cache))
    , m_translator(std::move(translator))
    , m_targetLanguageCode(targetLanguageCode)
{
}

const SentenceTranslationPhase &SentenceTranslator::phase() const
{
    return m_phase;
}
TranslationModelStatus SentenceTranslator::modelStatus() const
{
    return m_modelStatus;
}
const std::optional<QString> &SentenceTranslator::pending() const
{
    return m_pending;
}
int SentenceTranslator::requestToken() const
{
    return m_requestToken;
}
QString SentenceTranslator::targetLanguageCode() const
{
    return m_targetLanguageCode;
}
const std::optional<QString> &SentenceTranslator::sourceLanguageCode() const
{
    return m_sourceLanguageCode;
}
std::shared_ptr<OnDeviceTranslator> SentenceTranslator::onDeviceTranslator() const
{
    return m_translator;
}

void SentenceTranslator::setPhase(const SentenceTranslationPhase &phase)
{
    // Setting an equal phase emits nothing, so translate and applyLookup can both set the same
    // translating phase with one notification.
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void SentenceTranslator::setPending(const std::optional<QString> &pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    emit pendingChanged();
}

void SentenceTranslator::setModelStatus(TranslationModelStatus status)
{
    if (status == m_modelStatus)
        return;
    m_modelStatus = status;
    emit modelStatusChanged();
}

void SentenceTranslator::setTargetLanguageCode(const QString &code)
{
    if (code == m_targetLanguageCode)
        return;
    m_targetLanguageCode = code;
    ++m_lookupGeneration; // a lookup made for the former language shows nothing
    m_recognising = false;
    emit targetLanguageCodeChanged();
    setPhase(SentenceTranslationPhase::idle());
    // With nothing pending, an answer still on its way for the former target can be cached by
    // finish but not shown.
    setPending(std::nullopt);
    refreshModelStatus();
}

void SentenceTranslator::setSourceLanguageCode(const std::optional<QString> &code)
{
    if (code == m_sourceLanguageCode)
        return;
    m_sourceLanguageCode = code;
    // The recognised language takes precedence in statusSource, so it is dropped here for the
    // refresh below to ask about the new source.
    m_passageLanguage.reset();
    emit sourceLanguageCodeChanged();
    refreshModelStatus();
}

std::optional<QString> SentenceTranslator::statusSource() const
{
    // The engine recognises each passage's language: once one is known, the
    // pair is the passage's, whatever language the book is read aloud in.
    return m_passageLanguage ? m_passageLanguage : m_sourceLanguageCode;
}

QString SentenceTranslator::refusalMessage(TranslationModelStatus status) const
{
    if (status != TranslationModelStatus::unsupported)
        return label(status);
    return m_translator->unsupportedMessage(
        modelStatusSource(statusSource(), m_targetLanguageCode), m_targetLanguageCode);
}

void SentenceTranslator::translate(const QString &text)
{
    const QString trimmed = PassageText::normalized(text);
    // Raised before the empty test, so that an empty selection also discards a lookup still
    // running.
    const quint64 generation = ++m_lookupGeneration;
    m_recognising = !trimmed.isEmpty();
    if (trimmed.isEmpty()) {
        setPhase(SentenceTranslationPhase::idle());
        return;
    }
    // Shown at once as being translated, with no pair named until the
    // passage's language is known.
    setPhase(SentenceTranslationPhase::translating(trimmed));
    // The cache may read its file on first use, and recognition takes time.
    const QFuture<Lookup> lookup = QtConcurrent::run(
        [cache = m_cache, translator = m_translator, trimmed, target = m_targetLanguageCode] {
            Lookup found;
            if (const auto entry = cache->entry(trimmed, target, engineID())) {
                found.cached = entry->text;
                return found;
            }
            found.language = detectedLanguageCode(trimmed);
            // Whether the pair from the passage's own language is there.
            if (found.language && !ReadingLanguages::sameLanguage(*found.language, target))
                found.status = queryModelStatus(*translator, found.language, target);
            return found;
        });
    whenFinished(lookup, this, [this, trimmed, generation](const Lookup &lookup) {
        if (generation != m_lookupGeneration)
            return; // a newer passage or another language came meanwhile
        m_recognising = false;
        applyLookup(trimmed, lookup);
        // Not reached for an overtaken lookup, nor emitted for an empty passage, which starts
        // none.
        emit lookupFinished();
    });
}

bool SentenceTranslator::isRecognising() const
{
    return m_recognising;
}

void SentenceTranslator::applyLookup(const QString &text, const Lookup &lookup)
{
    // A cached translation is shown whatever the model status, since it needs no engine.
    if (lookup.cached) {
        setPhase(SentenceTranslationPhase::done(text, PassageText::normalized(*lookup.cached), true));
        return;
    }
    if (lookup.language && !lookup.language->isEmpty()
        && ReadingLanguages::sameLanguage(*lookup.language, m_targetLanguageCode)) {
        setPhase(SentenceTranslationPhase::failed(
            text, L10n::string(QStringLiteral("Ce passage est déjà dans la langue de traduction."))));
        return;
    }
    // Unset when no language was recognised; the status already held then decides below.
    if (lookup.status) {
        m_passageLanguage = lookup.language;
        ++m_statusGeneration; // an answer on its way was for another source
        setModelStatus(*lookup.status);
    }
    // An unknown status lets the request through, so a passage is not refused merely because no
    // status has come back yet.
    if (isUsable(m_modelStatus) || m_modelStatus == TranslationModelStatus::unknown) {
        setPhase(SentenceTranslationPhase::translating(text));
        // The pending text must be in place before the token signal, because the runner reads it
        // there and returns if there is none. Asking again for a text still pending emits no
        // pendingChanged, but the token still goes up, say from 4 to 5, and starts another run.
        setPending(text);
        ++m_requestToken;
        emit requestTokenChanged();
        return;
    }
    setPhase(SentenceTranslationPhase::failed(text, refusalMessage(m_modelStatus)));
}

void SentenceTranslator::finish(const QString &source, const QString &engineAnswer, const QString &target)
{
    const QString translation = PassageText::normalized(engineAnswer);
    // Cached under the language it was made for, whatever is shown now.
    (void)QtConcurrent::run([cache = m_cache, source, translation, target] {
        cache->store(translation, source, target, engineID());
        cache->save();
    });
    // An empty pending value never equals a text, so an answer arriving after reset or a target
    // change stops here.
    if (target != m_targetLanguageCode || m_pending != source)
        return;
    setPending(std::nullopt);
    setPhase(SentenceTranslationPhase::done(source, translation, false));
}

void SentenceTranslator::fail(const QString &source, const QString &message)
{
    if (m_pending != source)
        return;
    // Cleared before the phase changes, so a listener to phaseChanged already finds nothing
    // pending.
    setPending(std::nullopt);
    setPhase(SentenceTranslationPhase::failed(source, message));
}

void SentenceTranslator::refreshModelStatus()
{
    // If two refreshes take numbers 7 and 8, the answer to 7 is ignored even when it arrives last.
    // applyLookup raises the same counter when it sets a status itself.
    const quint64 generation = ++m_statusGeneration;
    whenFinished(queryModelStatusAsync(m_translator, statusSource(), m_targetLanguageCode), this,
        [this, generation](TranslationModelStatus status) {
            if (generation != m_statusGeneration)
                return; // an earlier pair's answer
            setModelStatus(status);
            emit modelStatusRefreshed();
        });
}

void SentenceTranslator::reset()
{
    // Makes a lookup still running return without effect. The languages and the model status are
    // kept for the next passage.
    ++m_lookupGeneration;
    m_recognising = false;
    setPhase(SentenceTranslationPhase::idle());
    setPending(std::nullopt);
    m_passageLanguage.reset();
}
