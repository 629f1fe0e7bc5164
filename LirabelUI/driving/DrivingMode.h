#pragma once

#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/driving/DrivingChunkTranslator.h"
#include "LirabelUI/driving/DrivingQueue.h"
#include "LirabelUI/driving/DrivingReadiness.h"
#include "LirabelUI/narration/NarrationState.h"
#include "LirabelUI/translation/PendingTranslationSource.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NarrationPlayer;
class TranslationCache;
struct LibraryBook;

// Plays one book in the car: its digests, shortest first, then the book
// itself, through a narration player of its own, translated chunk by chunk
// when the car's listening language is another. Positions go to its own
// store, never pushed. Translations are asked for through observable state
// that the car screen's translation driver answers. GUI thread only.
class DrivingMode : public QObject, public PendingTranslationSource
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY isPreparingChanged)

public:
    using Readiness = DrivingReadiness;
    using TranslationAnswers = DrivingChunkTranslator::Answers;
    using TranslationDone = DrivingChunkTranslator::AnswersDone;
    using SegmentsDone = DrivingChunkTranslator::SegmentsDone;
    // One text of a translation batch; id is its index in the chunk.
    using TranslationRequest = DrivingChunkTranslator::Request;

    static constexpr int chunkSize = 30;
    static constexpr std::chrono::milliseconds defaultTranslationTimeout
        = DrivingChunkTranslator::defaultTimeout;

    // A mode over its own position and digest stores; without a player it
    // makes one on locations and settings, without a cache it uses the default file.
    DrivingMode(ReadingLocationStore *locations, DigestStore *digests, AppSettings *settings,
        NarrationPlayer *player = nullptr, std::shared_ptr<TranslationCache> cache = nullptr,
        QObject *parent = nullptr);
    ~DrivingMode() override;

    // The library of the connected server: the places of its books (those
    // without a source of their own) are kept in its folder.
    void setLibrary(const std::optional<LibrarySource> &library);

    // Rebuilds the queue for the book (its digests, then the book when a
    // provider is given); plays nothing. The book's places are its library's.
    void prepare(const LibraryBook &book, DrivingItem::SegmentProvider segments,
        const std::optional<QString> &language, bool isAudiobook);
    Readiness readiness() const;

    // With items: becomes active and plays the current one.
    void start();
    // Becomes inactive, stops the player and abandons a pending translation.
    void stop();
    // Pauses speech, resumes, or starts the mode again.
    void togglePlayPause();
    // Pauses speech under way (it resumes where it stopped); nothing otherwise.
    void pause();
    // The next audiobook chapter, else the next item, else stop() with a
    // notice saying the queue has ended.
    void next();
    // Back within the item while speaking, else the previous item.
    void previous();
    // Whether next() finds something after what plays (a chapter or an item).
    bool hasNext() const;
    // Whether previous() finds something to go back to.
    bool canGoBack() const;
    // Plays the item with that id and becomes active.
    void select(const QString &id);
    // Stores the listening language (none = the book's own) and restarts a playing book item.
    void setListeningLanguage(const std::optional<QString> &language);
    std::optional<QString> listeningLanguage() const;

    // Plays the current item once its segments have arrived.
    void playCurrent();
    // The player reached the end of what it was given.
    void itemDidFinish();

    // --- translated listening ---
    // Translates the chunk that starts at start and plays it, or the rest of
    // the book untranslated when it cannot be translated.
    void translateAndPlay(int start, const std::optional<QString> &sourceLanguage);
    // The chunk translated (voices cleared, cache first), or none.
    void translateSegments(const QList<NarrationSegment> &chunk, const QString &target, SegmentsDone done)
    {
        m_translator.translate(chunk, target, m_recognizer, std::move(done));
    }
    // Publishes a numbered batch and hands its answer (or none after the timeout) to done.
    void requestTranslations(
        const QList<TranslationRequest> &requests, const QString &target, TranslationDone done)
    {
        m_translator.request(requests, target, std::move(done));
    }
    // Answers the pending request when id is the latest number; nothing otherwise.
    void finishTranslation(const std::optional<TranslationAnswers> &answers, int id)
    {
        m_translator.finish(answers, id);
    }

    // PendingTranslationSource, for the car screen's translation driver.
    int translationRequestID() const override { return m_translator.requestID(); }
    QList<PendingTranslation> pendingTranslations() const override { return m_translator.pending(); }
    QString translationTarget() const override { return m_translator.target(); }
    // The spoken language of the book being translated, when it is known.
    std::optional<QString> translationSource() const override;
    void storeTranslation(const QString &translation, int id, int requestID) override
    {
        m_translator.store(translation, id, requestID);
    }
    void finishBatch(int requestID) override { m_translator.finishBatch(requestID); }
    void failBatch(const QString &, int requestID) override { m_translator.finish(std::nullopt, requestID); }

    // --- observable state ---
    const DrivingQueue &queue() const { return m_queue; }
    void setQueue(const DrivingQueue &queue);
    bool isActive() const { return m_isActive; }
    bool isPreparing() const { return m_isPreparing; }
    std::optional<QString> notice() const { return m_notice; }
    std::optional<QString> languageBadge() const { return m_languageBadge; }
    QList<TranslationRequest> translationRequests() const { return m_translator.requests(); }
    // Whether a book plays in translation, and where its next chunk starts.
    bool isTranslating() const { return m_translatedBook.has_value(); }
    std::optional<int> translatedNext() const;

    // The chapter of the audiobook item being heard (speaking or paused), else none.
    std::optional<QString> currentChapter() const;
    // What plays now as a voice answer names it: the chapter heard of an
    // audiobook, else the current item's title; none outside the queue.
    std::optional<QString> nowPlayingTitle() const;

    NarrationPlayer *player() const { return m_player; }
    ReadingLocationStore *locations() const { return m_locations; }
    DigestStore *digests() const { return m_digests; }
    AppSettings *settings() const { return m_settings; }
    TranslationCache &cache() const { return m_translator.cache(); }
    const NarrationState &state() const;
    double rate() const;
    void setRate(double rate);

    // The 45-second wait for a translation answer (measured on the monotonic clock).
    void setTranslationTimeout(std::chrono::milliseconds timeout) { m_translator.setTimeout(timeout); }
    // The language recogniser used for the book's language and for chunk texts.
    void setRecognizer(ReadingLanguages::Recognizer recognizer) { m_recognizer = std::move(recognizer); }

signals:
    void queueChanged();
    void isActiveChanged();
    void isPreparingChanged();
    void noticeChanged();
    void languageBadgeChanged();
    void translatedBookChanged();
    void translationRequestsChanged();
    void translationRequestIDChanged();
    // The wait of request id ran out (whether or not it was still pending).
    void translationTimedOut(int id);

private:
    struct TranslatedBook {
        QList<NarrationSegment> segments;
        int next = 0;
        QString target;
        QString source;
    };

    // An audiobook item with a chapter after the one heard.
    bool hasNextChapter() const;
    void playSegments(const DrivingItem &item, const QList<NarrationSegment> &segments);
    void playBook(const DrivingItem &item, const QList<NarrationSegment> &segments, const QString &spoken);
    void playChunk(const DrivingItem &item, int start, int end,
        const std::optional<QList<NarrationSegment>> &translated,
        const std::optional<QString> &sourceLanguage);
    // Moves on as if the current item had ended.
    void moveOn();
    // Makes every pending continuation stale and clears the preparing flag.
    void supersede();
    QString spokenLanguage(const QString &declared, const QList<NarrationSegment> &segments) const;
    void mutateQueue(const std::function<void(DrivingQueue &)> &change);
    void setActive(bool active);
    void setPreparing(bool preparing);
    void setNotice(const std::optional<QString> &notice);
    void setLanguageBadge(const std::optional<QString> &badge);
    void setTranslatedBook(const std::optional<TranslatedBook> &book);

    QPointer<ReadingLocationStore> m_locations;
    std::optional<LibrarySource> m_library;
    QPointer<DigestStore> m_digests;
    QPointer<AppSettings> m_settings;
    // A member: the work it has under way goes with this mode.
    DrivingChunkTranslator m_translator;
    NarrationPlayer *m_player = nullptr;
    ReadingLanguages::Recognizer m_recognizer;

    DrivingQueue m_queue;
    bool m_isActive = false;
    bool m_isPreparing = false;
    std::optional<QString> m_notice;
    std::optional<QString> m_languageBadge;
    std::optional<TranslatedBook> m_translatedBook;
    // Moved by every play, prepare, stop and language change; a continuation
    // that captured an older value changes nothing.
    quint64 m_generation = 0;
};
