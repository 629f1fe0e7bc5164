/*
 * Takes a chunk through a worker lookup, a published batch for the texts still missing, and a
 * second worker step that merges the answers, then calls done. One batch is held at a time, and a
 * set m_continuation is what marks it as pending. Answers, timeout and abandon() all end it
 * through finish(), which tests the batch number first.
 */
#include "LirabelUI/driving/DrivingChunkTranslator.h"

#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/translation/TranslationCache.h"

#include <QTimer>
#include <QtConcurrent>

DrivingChunkTranslator::DrivingChunkTranslator(std::shared_ptr<TranslationCache> cache, QObject *parent)
    : QObject(parent)
    , m_cache(std::move(cache))
{
}

void DrivingChunkTranslator::translate(const QList<NarrationSegment> &chunk, const QString &target,
    ReadingLanguages::Recognizer recognizer, SegmentsDone done)
{
    // The workers hold their own reference, so the cache outlives this object if it goes while
    // they run.
    std::shared_ptr<TranslationCache> cache = m_cache;
    // The cache may read its file and the recogniser is slow on long texts: both off the GUI thread.
    const auto lookingUp = QtConcurrent::run([cache, recognizer = std::move(recognizer), chunk, target] {
        return DrivingChunkTranslation::lookUp(chunk, target, *cache, recognizer);
    });
    whenResultReady(
        lookingUp, this, [this, cache, target, done](const DrivingChunkTranslation::Lookup &lookup) {
            // With nothing missing no batch is published, so done need not wait for the driver.
            if (lookup.missing.isEmpty()) {
                done(lookup.segments);
                return;
            }
            QList<Request> requests;
            for (const auto &missing : lookup.missing)
                requests.append({ missing.id, missing.text });
            request(requests, target, [this, cache, lookup, target, done](const auto &answers) {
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

void DrivingChunkTranslator::request(const QList<Request> &requests, const QString &target, AnswersDone done)
{
    // The older continuation must hear its nothing before m_continuation is overwritten, or its
    // caller would never be answered.
    abandon();
    const int id = ++m_requestID;
    emit requestIDChanged();
    m_target = target;
    m_continuation = std::move(done);
    m_answers.clear();
    // Published last, so whoever reads the number and the target on requestsChanged finds those of
    // this batch.
    setRequests(requests);
    // QTimer measures on the monotonic clock, so a change of wall time never shortens the wait.
    QTimer::singleShot(m_timeout, Qt::PreciseTimer, this, [this, id] {
        finish(std::nullopt, id);
        emit timedOut(id);
    });
}

void DrivingChunkTranslator::finish(const std::optional<Answers> &answers, int id)
{
    // The timer of an answered batch still fires: with batch 2 current, the timer of batch 1
    // brings id 1 and stops here.
    if (id != m_requestID || !m_continuation)
        return;
    // Taken out before the continuation runs, so one that calls request() again keeps its new
    // batch.
    const AnswersDone continuation = std::exchange(m_continuation, nullptr);
    m_answers.clear();
    setRequests({});
    continuation(answers);
}

void DrivingChunkTranslator::store(const QString &translation, int id, int requestID)
{
    if (requestID == m_requestID && m_continuation)
        m_answers.insert(id, translation);
}

void DrivingChunkTranslator::finishBatch(int requestID)
{
    if (requestID == m_requestID)
        finish(m_answers, requestID);
}

QList<PendingTranslation> DrivingChunkTranslator::pending() const
{
    QList<PendingTranslation> pending;
    pending.reserve(m_requests.size());
    for (const Request &request : m_requests)
        pending.append({ request.id, request.text });
    return pending;
}

void DrivingChunkTranslator::setRequests(const QList<Request> &requests)
{
    if (m_requests == requests)
        return;
    m_requests = requests;
    emit requestsChanged();
}
