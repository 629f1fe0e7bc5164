#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"

#include <QHash>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// A scriptable translator for tests: fixed answers, failures, answer order,
// rewritten identifiers and a gate that holds answers back until released.
// Every call is recorded. Safe from any thread.
class FakeOnDeviceTranslator : public OnDeviceTranslator
{
public:
    // Rewrites the identifier of an answer (to test malformed identifiers).
    using IdentifierRewrite = std::function<std::optional<QString>(const std::optional<QString> &)>;

    // Answers "<target>:<text>" unless told otherwise.
    FakeOnDeviceTranslator();

    // The answer for one source text.
    void setAnswer(const QString &sourceText, const QString &translation);
    // Fails with message when this source text is reached.
    void setFailure(const QString &sourceText, const QString &message);
    // Gives no answer at all for this source text.
    void setSilent(const QString &sourceText);
    // The status of every pair not set with setStatus.
    void setDefaultStatus(LanguageAvailabilityStatus status);
    // The status of one pair, as passed.
    void setStatus(const QString &source, const QString &target, LanguageAvailabilityStatus status);
    // Batch answers last request first.
    void setReversedOrder(bool reversed);
    void setIdentifierRewrite(IdentifierRewrite rewrite);
    // While held, translations wait (stop-aware) until release().
    void hold();
    void release();

    // Texts translated one by one, in call order.
    QStringList singleCalls() const;
    // Source texts of each batch, in call order.
    QList<QStringList> batchCalls() const;
    // Targets passed to the calls, in call order.
    QStringList targets() const;
    // Pairs asked about, as "source>target".
    QStringList statusQueries() const;

    LanguageAvailabilityStatus status(const QString &source, const QString &target) override;
    QString translate(const QString &text, const QString &source, const QString &target,
                      std::stop_token token) override;
    void translateBatch(const QList<TranslationRequest> &requests, const QString &source,
                        const QString &target, const ResponseHandler &onResponse,
                        std::stop_token token) override;

private:
    void waitWhileHeld(std::stop_token token);
    QString answerFor(const QString &text, const QString &target) const; // needs m_mutex

    mutable std::mutex m_mutex;
    std::condition_variable_any m_released;
    bool m_held = false;
    QHash<QString, QString> m_answers;
    QHash<QString, QString> m_failures;
    QStringList m_silent;
    LanguageAvailabilityStatus m_defaultStatus = LanguageAvailabilityStatus::installed;
    QHash<QString, LanguageAvailabilityStatus> m_statuses;
    bool m_reversed = false;
    IdentifierRewrite m_rewrite;
    QStringList m_singleCalls;
    QList<QStringList> m_batchCalls;
    QStringList m_targets;
    QStringList m_statusQueries;
};
