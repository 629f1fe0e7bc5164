/*
 * Answers translations from tables a test fills in, with one mutex guarding both the script and
 * the record of calls. A translation is recorded first, then waits at the gate, and only then
 * looks up its failure or answer. A test can therefore hold the translator, see the call arrive,
 * change the script and release it. The order of a batch is the exception, being settled before
 * the wait.
 */
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"

#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/translation/TranslationError.h"

#include <algorithm>

namespace {
QString pairKey(const QString &source, const QString &target)
{
    // "en" and "fr" give "en>fr"; codes are not normalised, so "en-US" and "en" make different
    // keys.
    return source + QLatin1Char('>') + target;
}
} // namespace

FakeOnDeviceTranslator::FakeOnDeviceTranslator() = default;

void FakeOnDeviceTranslator::setAnswer(const QString &sourceText, const QString &translation)
{
    std::lock_guard lock(m_mutex);
    m_answers.insert(sourceText, translation);
}

void FakeOnDeviceTranslator::setFailure(const QString &sourceText, const QString &message)
{
    std::lock_guard lock(m_mutex);
    m_failures.insert(sourceText, message);
}

void FakeOnDeviceTranslator::setSilent(const QString &sourceText)
{
    std::lock_guard lock(m_mutex);
    m_silent << sourceText;
}

void FakeOnDeviceTranslator::setDefaultStatus(LanguageAvailabilityStatus status)
{
    std::lock_guard lock(m_mutex);
    m_defaultStatus = status;
}

void FakeOnDeviceTranslator::setStatus(const QString &source, const QString &target,
                                       LanguageAvailabilityStatus status)
{
    std::lock_guard lock(m_mutex);
    m_statuses.insert(pairKey(source, target), status);
}

void FakeOnDeviceTranslator::setReversedOrder(bool reversed)
{
    std::lock_guard lock(m_mutex);
    m_reversed = reversed;
}

void FakeOnDeviceTranslator::setIdentifierRewrite(IdentifierRewrite rewrite)
{
    std::lock_guard lock(m_mutex);
    m_rewrite = std::move(rewrite);
}

void FakeOnDeviceTranslator::hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeOnDeviceTranslator::release()
{
    {
        // Cleared under the mutex so that a waiter cannot miss the change between testing the flag
        // and falling asleep.
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

QStringList FakeOnDeviceTranslator::singleCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_singleCalls;
}

QList<QStringList> FakeOnDeviceTranslator::batchCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_batchCalls;
}

QStringList FakeOnDeviceTranslator::targets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

QStringList FakeOnDeviceTranslator::statusQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_statusQueries;
}

LanguageAvailabilityStatus FakeOnDeviceTranslator::status(const QString &source, const QString &target)
{
    std::lock_guard lock(m_mutex);
    m_statusQueries << pairKey(source, target);
    return m_statuses.value(pairKey(source, target), m_defaultStatus);
}

void FakeOnDeviceTranslator::waitWhileHeld(std::stop_token token)
{
    std::unique_lock lock(m_mutex);
    // The mutex is given up during the wait, which lets release() and the setters in. A stop also
    // ends it with the gate still shut, hence the check of the token afterwards.
    m_released.wait(lock, token, [this] { return !m_held; });
    lock.unlock();
    throwIfCancelled(token);
}

QString FakeOnDeviceTranslator::answerFor(const QString &text, const QString &target) const
{
    // Takes no lock, as the callers already hold the non-recursive mutex. With no answer set,
    // "Hello" into "fr" gives "fr:Hello".
    return m_answers.value(text, target + QLatin1Char(':') + text);
}

QString FakeOnDeviceTranslator::translate(const QString &text, const QString &, const QString &target,
                                          std::stop_token token)
{
    {
        // This lock must end before waitWhileHeld(), which locks the same mutex and would
        // otherwise deadlock.
        std::lock_guard lock(m_mutex);
        m_singleCalls << text;
        m_targets << target;
    }
    waitWhileHeld(token);
    std::lock_guard lock(m_mutex);
    if (m_failures.contains(text))
        throw TranslationError(m_failures.value(text));
    return answerFor(text, target);
}

void FakeOnDeviceTranslator::translateBatch(const QList<TranslationRequest> &requests, const QString &,
                                            const QString &target, const ResponseHandler &onResponse,
                                            std::stop_token token)
{
    // Only this copy is reversed; the recorded batch keeps the caller's order.
    QList<TranslationRequest> ordered = requests;
    {
        std::lock_guard lock(m_mutex);
        QStringList texts;
        for (const TranslationRequest &request : requests)
            texts << request.sourceText;
        m_batchCalls << texts;
        m_targets << target;
        if (m_reversed)
            std::reverse(ordered.begin(), ordered.end());
    }
    waitWhileHeld(token);
    for (const TranslationRequest &request : ordered) {
        throwIfCancelled(token);
        TranslationResponse response;
        {
            std::lock_guard lock(m_mutex);
            // A failure ends the batch here: earlier requests keep their answers, later ones get
            // none. It also wins over silence for the same text.
            if (m_failures.contains(request.sourceText))
                throw TranslationError(m_failures.value(request.sourceText));
            if (m_silent.contains(request.sourceText))
                continue;
            // The rewrite runs with the mutex held, so it must not call back into this translator.
            response = {request.sourceText, answerFor(request.sourceText, target),
                        m_rewrite ? m_rewrite(request.clientIdentifier) : request.clientIdentifier};
        }
        // Called with the mutex free, so the handler may use the translator or change the script
        // for the requests still to come.
        onResponse(response);
    }
}
