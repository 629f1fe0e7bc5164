// The translated listening of DrivingMode: chunks of the book translated on
// the device through the car screen's driver, one numbered request at a time.
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/driving/DrivingChunkTranslation.h"
#include "LirabelUI/driving/DrivingMode.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/translation/TranslationCache.h"

#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

// Only starts the work: the cut segments go to translateSegments, and playChunk runs later from
// the callback. Without a current item, a translated book or a segment at start, nothing happens.
void DrivingMode::translateAndPlay(int start, const std::optional<QString> &sourceLanguage)
{
    const auto item = m_queue.current();
    if (!item || !m_translatedBook)
        return;
    // The last chunk may be short: if chunkSize were 10, with 25 segments and start 20, end would
    // be 25 and mid would take 5. A start of 25 equals end and returns.
    const int end = std::min(start + chunkSize, int(m_translatedBook->segments.size()));
    if (start < 0 || start >= end)
        return;
    // Captured by value, so the callback can tell whether another play has begun since.
    const quint64 generation = m_generation;
    setPreparing(true);
    translateSegments(m_translatedBook->segments.mid(start, end - start), m_translatedBook->target,
        [this, generation, item = *item, start, end, sourceLanguage](const auto &translated) {
            // A chunk of an older play never touches the newer one.
            if (generation != m_generation)
                return;
            // Reset only after the generation check, since a newer play has its own use of the
            // flag.
            setPreparing(false);
            // The wait may have outlasted the item, the mode or the translated book, so each is
            // checked again; playChunk dereferences m_translatedBook without a test.
            const auto current = m_queue.current();
            if (!m_isActive || !current || current->id != item.id || !m_translatedBook)
                return;
            playChunk(item, start, end, translated, sourceLanguage);
        });
}

// With translated segments, loads that chunk alone and moves next to its end. With nullopt, gives
// up translation and loads everything from start in the source language, so no further chunk is
// needed.
void DrivingMode::playChunk(const DrivingItem &item, int start, int end,
    const std::optional<QList<NarrationSegment>> &translated, const std::optional<QString> &sourceLanguage)
{
    if (translated) {
        setNotice(std::nullopt);
        TranslatedBook book = *m_translatedBook;
        // next becomes the index after this chunk, the place where the following one starts.
        book.next = end;
        const QString target = book.target;
        setTranslatedBook(book);
        m_player->load(*translated, item.bookID, item.locationFormat(), item.title, item.subtitle,
            std::nullopt, ReadingLanguages::speechLocale(target));
        m_player->play(false);
        return;
    }
    // Both rest and source are read from m_translatedBook, so they must be taken before it is set
    // to nullopt below.
    const QList<NarrationSegment> rest = m_translatedBook->segments.mid(start);
    const QString source
        = sourceLanguage ? *sourceLanguage : spokenLanguage(QString(), m_translatedBook->segments);
    setTranslatedBook(std::nullopt);
    setNotice(L10n::string(QStringLiteral("Traduction indisponible : le livre est lu dans sa langue.")));
    setLanguageBadge(ReadingLanguages::shortCode(source));
    m_player->load(rest, item.bookID, item.locationFormat(), item.title, item.subtitle, std::nullopt, source);
    m_player->play(false);
}

// Runs in up to three steps: lookup on a worker, a request for the missing texts, then
// applyAnswers on a worker. done gets nullopt only when the request ends without answers.
void DrivingMode::translateSegments(
    const QList<NarrationSegment> &chunk, const QString &target, SegmentsDone done)
{
    // The workers capture copies, not this, so they hold the cache alive and touch no member from
    // another thread.
    std::shared_ptr<TranslationCache> cache = m_cache;
    const ReadingLanguages::Recognizer recognizer = m_recognizer;
    // The cache may read its file and the recogniser is slow on long texts: both off the GUI thread.
    const auto lookingUp = QtConcurrent::run([cache, recognizer, chunk, target] {
        return DrivingChunkTranslation::lookUp(chunk, target, *cache, recognizer);
    });
    whenResultReady(
        lookingUp, this, [this, cache, target, done](const DrivingChunkTranslation::Lookup &lookup) {
            // Nothing is missing, so done is called without opening a request or changing the
            // request number.
            if (lookup.missing.isEmpty()) {
                done(lookup.segments);
                return;
            }
            QList<TranslationRequest> requests;
            for (const auto &missing : lookup.missing)
                requests.append({ missing.id, missing.text });
            requestTranslations(requests, target, [this, cache, lookup, target, done](const auto &answers) {
                if (!answers) {
                    done(std::nullopt);
                    return;
                }
                whenResultReady(QtConcurrent::run([cache, lookup, answers = *answers, target] {
                    return DrivingChunkTranslation::applyAnswers(lookup, answers, target, *cache);
                }),
                    this, done);
            });
        });
}

// One request is pending at a time. It ends through finishBatch, failBatch, the timeout or a newer
// request, and each of these goes through finishTranslation.
void DrivingMode::requestTranslations(
    const QList<TranslationRequest> &requests, const QString &target, TranslationDone done)
{
    // Must come before the number changes, because finishTranslation ignores any other id; the
    // earlier continuation is called here with nullopt.
    finishTranslation(std::nullopt, m_translationRequestID);
    // If request 3 was pending, this one is 4, and answers or a timeout still carrying 3 no longer
    // reach it.
    const int id = ++m_translationRequestID;
    emit translationRequestIDChanged();
    m_translationTarget = target;
    // The continuation and the empty answers are in place before the requests are published, so an
    // immediate answer is accepted.
    m_translationContinuation = std::move(done);
    m_answers.clear();
    setTranslationRequests(requests);
    // QTimer measures on the monotonic clock, so a change of wall time never shortens the wait.
    QTimer::singleShot(m_translationTimeout, Qt::PreciseTimer, this, [this, id] {
        // Has no effect on a request that has already ended or been replaced.
        finishTranslation(std::nullopt, id);
        emit translationTimedOut(id);
    });
}

// Ends the pending request at most once: a stale id or an empty continuation returns at once.
void DrivingMode::finishTranslation(const std::optional<TranslationAnswers> &answers, int id)
{
    if (id != m_translationRequestID || !m_translationContinuation)
        return;
    // Emptied before the call, so the continuation can open a new request without being ended
    // twice or overwriting it.
    const TranslationDone continuation = std::exchange(m_translationContinuation, nullptr);
    m_answers.clear();
    setTranslationRequests({});
    continuation(answers);
}

std::optional<QString> DrivingMode::translationSource() const
{
    if (!m_translatedBook || m_translatedBook->source.isEmpty())
        return std::nullopt;
    return m_translatedBook->source;
}

QList<PendingTranslation> DrivingMode::pendingTranslations() const
{
    QList<PendingTranslation> pending;
    pending.reserve(m_translationRequests.size());
    for (const TranslationRequest &request : m_translationRequests)
        pending.append({ request.id, request.text });
    return pending;
}

void DrivingMode::storeTranslation(const QString &translation, int id, int requestID)
{
    // An answer for an older or finished request is dropped; a second answer for the same id
    // replaces the first.
    if (requestID == m_translationRequestID && m_translationContinuation)
        m_answers.insert(id, translation);
}

void DrivingMode::finishBatch(int requestID)
{
    // The conversion to an optional copies m_answers, so the clear in finishTranslation does not
    // empty what the continuation receives.
    if (requestID == m_translationRequestID)
        finishTranslation(m_answers, requestID);
}

void DrivingMode::failBatch(const QString &, int requestID)
{
    finishTranslation(std::nullopt, requestID);
}
