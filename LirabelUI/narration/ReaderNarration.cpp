/*
 * Narrates a list of segments window by window through a shared player. A start stops the old
 * work, picks the window and either loads it at once in the original language or first gathers its
 * translations: cache lookups on a worker, then requests left in m_pending for the translation
 * driver. The driver answers with storeTranslation and ends with finishBatch or failBatch; a
 * complete window is then loaded into the player, whose end callback leads to the next one. Two
 * guards keep late results out: the stop source of the running step and the request id, which is
 * compared again after each asynchronous hop.
 */
#include "LirabelUI/narration/ReaderNarration.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelPlatform/language/LanguageNames.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/translation/LanguageDetection.h"

#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

QString ReaderNarration::engineID()
{
    // The cache lookup and the store both pass this tag, so they have to keep agreeing for a
    // stored translation to be found again.
    return QStringLiteral("apple.translation");
}

ReaderNarration::ReaderNarration(NarrationPlayer *player, QString originalLanguage, QString targetLanguage,
                                 QList<NarrationSegment> segments, std::shared_ptr<TranslationCache> cache,
                                 qint64 bookID, QString format, QString title, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_originalLanguage(std::move(originalLanguage)),
      m_targetLanguage(std::move(targetLanguage)),
      m_segments(std::move(segments)),
      m_cache(std::move(cache)),
      m_bookID(bookID),
      m_format(std::move(format)),
      m_title(std::move(title))
{
}

ReaderNarration::~ReaderNarration()
{
    // Only asks the worker to stop and does not wait for it. The worker holds copies and its own
    // share of the cache, so it can finish after this object is gone.
    cancelPreparation();
}

NarrationPlayer *ReaderNarration::player() const { return m_player.data(); }
const QString &ReaderNarration::originalLanguage() const { return m_originalLanguage; }
const QString &ReaderNarration::targetLanguage() const { return m_targetLanguage; }
ReaderNarration::Language ReaderNarration::language() const { return m_language; }
bool ReaderNarration::isPreparing() const { return m_isPreparing; }
const std::optional<QString> &ReaderNarration::failure() const { return m_failure; }
const QList<ReaderNarration::Request> &ReaderNarration::pending() const { return m_pending; }
int ReaderNarration::requestID() const { return m_requestID; }
const QList<NarrationSegment> &ReaderNarration::segments() const { return m_segments; }
int ReaderNarration::startIndex() const { return m_startIndex; }
int ReaderNarration::endIndex() const { return m_endIndex; }
const QHash<int, QString> &ReaderNarration::translations() const { return m_translations; }
bool ReaderNarration::shouldPlay() const { return m_shouldPlay; }
bool ReaderNarration::hasPreparation() const { return m_preparation && !m_preparation->stop_requested(); }

// --- starting and switching ---

void ReaderNarration::start(Language language)
{
    // The language goes first because start(index, play) sizes the window by it.
    setLanguageValue(language);
    start(0, true);
}

void ReaderNarration::start(int index, bool play)
{
    // Older work is stopped and outdated before the window moves, so a late lookup or driver
    // answer cannot write into the new window.
    m_reachedEnd = false;
    cancelPreparation();
    raiseRequestID();
    if (m_player)
        m_player->stop();
    const int count = int(m_segments.size());
    index = std::max(0, index);
    setStartIndex(index);
    // With 60 segments, a translated start at 48 ends at min(72, 60) = 60, while the original
    // language runs to the end of the list in one window. The end is exclusive.
    setEndIndex(m_language == Language::translation ? std::min(index + batchSize, count) : count);
    setPending({});
    setFailure(std::nullopt);
    setShouldPlay(play);
    // Reached with an empty list or an index past the last segment. Only negative indexes are
    // clamped, so start(60, true) on 60 segments ends here.
    if (index >= m_endIndex) {
        setIsPreparing(false); // nothing left to narrate: the player stays stopped
        return;
    }
    if (m_language == Language::translation) {
        setIsPreparing(true);
        prepareWindow(m_requestID);
    } else {
        playWindow();
    }
}

void ReaderNarration::setLanguage(Language language)
{
    // Choosing the current language again does nothing unless a failure is showing; then it serves
    // as the retry.
    if (language == m_language && !m_failure)
        return;
    // The narrator counts from the start of its window: window start 24 and narrator index 5 give
    // segment 29. For an empty list, last is 0, which keeps the clamp range valid.
    const int last = std::max(0, int(m_segments.size()) - 1);
    const int position = std::clamp(m_startIndex + currentNarratorIndex(), 0, last);
    // Read before the player is stopped below. Preparing and failed count as playing, because the
    // listener was waiting for sound; a paused narration changes language without starting to
    // speak.
    const bool play = (m_player && m_player->state().isSpeaking()) || m_isPreparing || m_failure.has_value();
    setLanguageValue(language);
    if (m_player) {
        m_player->stop();
        m_player->setVoiceIdentifier(std::nullopt); // the previous language's voice no longer fits
    }
    start(position, play);
}

void ReaderNarration::appendSegments(const QList<NarrationSegment> &segments)
{
    if (segments.isEmpty())
        return;
    const int count = int(m_segments.size());
    m_segments.append(segments);
    // The player had already run out, so narration resumes at the first added segment, whose index
    // is the old count.
    if (m_reachedEnd) {
        start(count, true);
        return;
    }
    // The player's list ends where ours did: it grows without a pause.
    if (m_language != Language::original || m_endIndex != count || !m_player)
        return;
    // Copies are built through segmentAt so that they carry no voice of their own, like the rest
    // of the player's list.
    QList<NarrationSegment> added;
    added.reserve(segments.size());
    for (int k = count; k < m_segments.size(); ++k)
        added.append(segmentAt(k));
    // If the player refuses the segments, the end index stays put, and prepareNextBatch starts
    // from there once the current list is finished.
    if (m_player->appendSegments(added))
        setEndIndex(int(m_segments.size()));
}

void ReaderNarration::cancel()
{
    // Cleared so that segments appended after a cancel do not start the narration again.
    m_reachedEnd = false;
    cancelPreparation();
    raiseRequestID();
    setPending({});
    setIsPreparing(false);
    if (m_player)
        m_player->stop();
}

std::function<void()> ReaderNarration::playerDidFinish()
{
    // The callback is handed out and may be called after this object is destroyed; the weak
    // pointer then makes it do nothing.
    QPointer<ReaderNarration> self(this);
    return [self] {
        if (self)
            self->prepareNextBatch();
    };
}

void ReaderNarration::prepareNextBatch()
{
    // Remembering the end lets appendSegments carry on later without a new command.
    if (m_endIndex >= m_segments.size()) {
        m_reachedEnd = true;
        return;
    }
    // A start or cancel before the timer fires stops this source, so the delayed step gives way to
    // it. For a window of 0 to 24 in a longer list, the step starts at 24.
    auto preparation = newPreparation();
    // One turn of the event loop first, so the player finishes reporting its end.
    QTimer::singleShot(0, this, [this, preparation] {
        if (preparation->stop_requested())
            return;
        start(m_endIndex, true);
    });
}

// --- window preparation ---

void ReaderNarration::prepareWindow(int requestID)
{
    // Translations known from earlier windows or an earlier attempt are skipped, so a retry looks
    // up only the gaps. If nothing is wanted, the empty result still passes through applyLookups,
    // which plays the window.
    QList<std::pair<int, QString>> wanted;
    for (int k = m_startIndex; k < m_endIndex; ++k) {
        if (!m_translations.contains(k))
            wanted.append({k, m_segments[k].text});
    }
    auto preparation = newPreparation();
    // The cache may read its file and recognition takes time: both off the GUI thread.
    QFuture<QList<Lookup>> lookups = QtConcurrent::run(
        [cache = m_cache, target = m_targetLanguage, wanted, token = preparation->get_token()] {
            // The worker uses only its captured copies and never touches a member. The empty list
            // returned on a stop is not mistaken for a result, because the GUI side checks the
            // same source.
            QList<Lookup> found;
            for (const auto &[index, text] : wanted) {
                if (token.stop_requested())
                    return QList<Lookup>();
                if (const auto entry = cache->entry(text, target, engineID())) {
                    found.append({index, entry->text});
                    continue;
                }
                // A sentence already in the target language is narrated as it is.
                const std::optional<QString> language = detectedLanguageCode(text);
                // An empty detection counts as unknown, so it cannot match a target whose subtag
                // is empty too.
                if (language && !language->isEmpty()
                    && ReadingLanguages::primarySubtag(*language) == ReadingLanguages::primarySubtag(target))
                    found.append({index, text});
                else
                    found.append({index, std::nullopt});
            }
            return found;
        });
    whenFinished(lookups, this, [this, requestID, preparation](const QList<Lookup> &result) {
        if (preparation->stop_requested() || requestID != m_requestID)
            return;
        applyLookups(result, requestID);
    });
}

// Sorts the lookups into known translations and requests for the driver. The request id is the
// segment index, which storeTranslation later matches. If 20 of 24 sentences are found, four
// requests are published and m_isPreparing stays true until the driver finishes or fails.
void ReaderNarration::applyLookups(const QList<Lookup> &lookups, int requestID)
{
    QList<Request> misses;
    for (const Lookup &lookup : lookups) {
        if (lookup.translation)
            insertTranslation(lookup.index, *lookup.translation);
        else
            misses.append(Request{lookup.index, m_segments[lookup.index].text});
    }
    // insertTranslation emits a signal, and a slot connected to it may have started or cancelled a
    // narration meanwhile; the old misses must not be published then.
    if (requestID != m_requestID)
        return;
    m_preparation.reset();
    emit preparationChanged();
    if (misses.isEmpty())
        playWindow();
    else
        setPending(misses); // the translation driver takes them from here
}

NarrationSegment ReaderNarration::segmentAt(int index) const
{
    // Works on a copy, so m_segments keeps the original text for cache keys and focus. A missing
    // translation would give an empty text here, hence the completeness checks before playWindow.
    NarrationSegment segment = m_segments.at(index);
    if (m_language == Language::translation)
        segment.text = m_translations.value(index);
    segment.voiceIdentifier.reset(); // the player's voice for the listening language speaks
    return segment;
}

void ReaderNarration::playWindow()
{
    QList<NarrationSegment> window;
    window.reserve(m_endIndex - m_startIndex);
    for (int k = m_startIndex; k < m_endIndex; ++k)
        window.append(segmentAt(k));
    // The request list and the preparing flag are settled even when the player is gone, so the
    // state does not stay stuck in preparation.
    setPending({});
    setIsPreparing(false);
    if (!m_player)
        return;
    const QString language = m_language == Language::translation ? ReadingLanguages::speechLocale(m_targetLanguage)
                                                                  : m_originalLanguage;
    // The window is loaded as a list of its own, so the narrator's index 0 stands for
    // m_startIndex.
    m_player->load(window, m_bookID, m_format, m_title, std::nullopt, std::nullopt, language);
    if (m_shouldPlay)
        m_player->play(false);
}

// --- answers of the translation driver ---

int ReaderNarration::translationRequestID() const { return m_requestID; }
QList<PendingTranslation> ReaderNarration::pendingTranslations() const { return m_pending; }
QString ReaderNarration::translationTarget() const { return m_targetLanguage; }

// Accepts an answer only for the current request and an index that was asked for. A blank answer
// is dropped, leaving a gap that finishBatch reports. Entries stay in m_pending, so a second
// answer for the same index replaces the first.
void ReaderNarration::storeTranslation(const QString &translation, int index, int requestID)
{
    if (requestID != m_requestID)
        return;
    const bool isPending = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                       [index](const Request &request) { return request.id == index; });
    if (!isPending)
        return;
    const QString trimmed = translation.trimmed();
    if (trimmed.isEmpty())
        return;
    insertTranslation(index, trimmed);
    // In memory only (the file was read by this window's lookups); saved once per batch.
    m_cache->store(trimmed, m_segments[index].text, m_targetLanguage, engineID());
}

void ReaderNarration::finishBatch(int requestID)
{
    if (requestID != m_requestID)
        return;
    // The save runs on a worker, so a start or cancel can come in between; the id is therefore
    // compared again before playing.
    whenFinished(QtConcurrent::run([cache = m_cache] { cache->save(); }), this, [this, requestID] {
        if (requestID != m_requestID)
            return;
        // One gap fails the whole window, but the translations that did arrive are kept for the
        // retry.
        for (int k = m_startIndex; k < m_endIndex; ++k) {
            if (!m_translations.contains(k)) {
                fail(L10n::string(QStringLiteral(
                         "La traduction audio est incomplète. Réessaie ou choisis la langue originale.")),
                     requestID);
                return;
            }
        }
        playWindow();
    });
}

void ReaderNarration::failBatch(const QString &message, int requestID)
{
    fail(message, requestID);
}

void ReaderNarration::fail(const QString &message, int requestID)
{
    if (requestID != m_requestID)
        return;
    // With the requests withdrawn, further answers under this id are refused. The message is set
    // last, so slots on failureChanged already see preparation as ended.
    setPending({});
    setIsPreparing(false);
    setFailure(message);
}

// --- what the reader shows ---

int ReaderNarration::currentNarratorIndex() const
{
    if (!m_player || !m_player->narrator())
        return 0;
    return m_player->narrator()->currentIndex();
}

std::optional<NarrationFocus> ReaderNarration::focus() const
{
    if (!m_player)
        return std::nullopt;
    // The state is kept in a local variable because the utterance pointer is used further down.
    const NarrationState state = m_player->state();
    const NarrationState::Utterance *utterance = state.utterance();
    // During preparation m_startIndex already belongs to the coming window, so adding the
    // narrator's index could name the wrong segment.
    if (!utterance || m_isPreparing)
        return std::nullopt;
    const int index = m_startIndex + currentNarratorIndex();
    if (index < 0 || index >= m_segments.size())
        return std::nullopt;
    NarrationFocus focus{m_segments.at(index), std::nullopt};
    if (m_language == Language::translation)
        focus.translation = utterance->text;
    return focus;
}

QList<NarrationSegment> ReaderNarration::upcomingSegments(int limit) const
{
    if (!focus() || limit <= 0)
        return {};
    // Runs past the current window and gives the original text in either language. With 60
    // segments, segment 58 heard and a limit of 5, two are returned.
    const int from = m_startIndex + currentNarratorIndex();
    return m_segments.mid(from, limit);
}

QString ReaderNarration::originalLanguageLabel() const
{
    const QString locale = L10n::locale().name();
    const QString primary = ReadingLanguages::primarySubtag(m_originalLanguage);
    std::optional<QString> name;
    if (!primary.isEmpty())
        name = LanguageNames::languageName(primary, locale);
    // The fallback is a sentence of the catalogue and keeps its own letter case.
    if (!name || name->isEmpty())
        return L10n::string(QStringLiteral("Langue originale"));
    return LanguageNames::capitalizeWords(*name, locale);
}

// --- state ---

void ReaderNarration::cancelPreparation()
{
    // Callbacks hold their own share of the source, so they still see the stop after m_preparation
    // is replaced.
    if (m_preparation)
        m_preparation->request_stop(); // the handle stays until a new one replaces it
}

std::shared_ptr<std::stop_source> ReaderNarration::newPreparation()
{
    cancelPreparation();
    m_preparation = std::make_shared<std::stop_source>();
    emit preparationChanged();
    return m_preparation;
}

// The setters store the value before they emit, so a slot reads the new state. Most stay silent
// when nothing changes, but setPending, raiseRequestID and insertTranslation emit on each call.
void ReaderNarration::setLanguageValue(Language language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit languageChanged();
}

void ReaderNarration::setIsPreparing(bool value)
{
    if (m_isPreparing == value)
        return;
    m_isPreparing = value;
    emit isPreparingChanged();
}

void ReaderNarration::setFailure(const std::optional<QString> &value)
{
    if (m_failure == value)
        return;
    m_failure = value;
    emit failureChanged();
}

void ReaderNarration::setPending(const QList<Request> &value)
{
    m_pending = value;
    emit pendingChanged();
}

void ReaderNarration::raiseRequestID()
{
    ++m_requestID;
    emit requestIDChanged();
}

void ReaderNarration::setStartIndex(int value)
{
    if (m_startIndex == value)
        return;
    m_startIndex = value;
    emit startIndexChanged();
}

void ReaderNarration::setEndIndex(int value)
{
    if (m_endIndex == value)
        return;
    m_endIndex = value;
    emit endIndexChanged();
}

void ReaderNarration::setShouldPlay(bool value)
{
    if (m_shouldPlay == value)
        return;
    m_shouldPlay = value;
    emit shouldPlayChanged();
}

void ReaderNarration::insertTranslation(int index, const QString &text)
{
    m_translations.insert(index, text);
    emit translationsChanged();
}
