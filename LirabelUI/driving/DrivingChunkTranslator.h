#pragma once

#include "LirabelUI/driving/DrivingChunkTranslation.h"
#include "LirabelUI/translation/PendingTranslationSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class TranslationCache;

// Translates the book for the car one chunk at a time: what the cache and
// the language recogniser give is found on a worker, and the rest is
// published as one numbered batch that the car screen's translation driver
// answers, or that is given up after a timeout. Only the newest batch is
// answered; answers to an older one change nothing. GUI thread only.
class DrivingChunkTranslator : public QObject
{
    Q_OBJECT

public:
    using Answers = QHash<int, QString>;
    using AnswersDone = std::function<void(const std::optional<Answers> &)>;
    using SegmentsDone = std::function<void(const std::optional<QList<NarrationSegment>> &)>;

    // One text of a batch; id is its index in the chunk.
    struct Request {
        int id = 0;
        QString text;
        bool operator==(const Request &) const = default;
    };

    static constexpr std::chrono::milliseconds defaultTimeout { 45000 };

    explicit DrivingChunkTranslator(std::shared_ptr<TranslationCache> cache, QObject *parent = nullptr);

    TranslationCache &cache() const { return *m_cache; }

    // The chunk translated (voices cleared, cache first) handed to done, or none.
    void translate(const QList<NarrationSegment> &chunk, const QString &target,
        ReadingLanguages::Recognizer recognizer, SegmentsDone done);

    // Publishes a numbered batch, answering the one before with nothing, and
    // hands its answers (or none after the timeout) to done.
    void request(const QList<Request> &requests, const QString &target, AnswersDone done);
    // Answers the pending batch when id is the latest number; nothing otherwise.
    void finish(const std::optional<Answers> &answers, int id);
    // Answers the pending batch with nothing (the listening stopped or changed).
    void abandon() { finish(std::nullopt, m_requestID); }
    // Keeps one answer of the batch numbered requestID while it is pending.
    void store(const QString &translation, int id, int requestID);
    // Answers the batch numbered requestID with the answers kept.
    void finishBatch(int requestID);

    int requestID() const { return m_requestID; }
    QString target() const { return m_target; }
    QList<Request> requests() const { return m_requests; }
    QList<PendingTranslation> pending() const;

    // The wait for a batch's answers (measured on the monotonic clock).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

signals:
    void requestsChanged();
    void requestIDChanged();
    // The wait of batch id ran out (whether or not it was still pending).
    void timedOut(int id);

private:
    void setRequests(const QList<Request> &requests);

    std::shared_ptr<TranslationCache> m_cache;
    QList<Request> m_requests;
    int m_requestID = 0;
    QString m_target = QStringLiteral("fr");
    AnswersDone m_continuation;
    Answers m_answers;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};
