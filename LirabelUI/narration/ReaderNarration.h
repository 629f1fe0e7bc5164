#pragma once

#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/translation/PendingTranslationSource.h"
#include "LirabelUI/translation/TranslationCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class NarrationPlayer;

// Drives the reader's narration player over the book's sentences, either in
// the book's language or translated on the device: in translation, windows
// of 24 sentences are looked up in the cache, the rest translated in one
// batch, and each window is played once every sentence has its translation.
// Every start and cancel raises requestID; work begun under an older id
// changes nothing. Lives on the GUI thread; cache and language work run on
// workers.
class ReaderNarration : public QObject, public PendingTranslationSource
{
    Q_OBJECT
    Q_PROPERTY(Language language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY isPreparingChanged)
    Q_PROPERTY(int requestID READ requestID NOTIFY requestIDChanged)
    Q_PROPERTY(int startIndex READ startIndex NOTIFY startIndexChanged)
    Q_PROPERTY(int endIndex READ endIndex NOTIFY endIndexChanged)
    Q_PROPERTY(bool shouldPlay READ shouldPlay NOTIFY shouldPlayChanged)

public:
    enum class Language { original, translation };
    Q_ENUM(Language)

    using Request = PendingTranslation;

    // Sentences per translated window.
    static constexpr int batchSize = 24;
    // The engine tag under which translations are cached.
    static QString engineID();

    // A fresh narration over segments; nothing starts until start(language).
    // The player and the cache are shared with the reader, which owns them.
    ReaderNarration(NarrationPlayer *player, QString originalLanguage, QString targetLanguage,
                    QList<NarrationSegment> segments, std::shared_ptr<TranslationCache> cache, qint64 bookID,
                    QString format, QString title, QObject *parent = nullptr);
    ~ReaderNarration() override;

    NarrationPlayer *player() const;
    const QString &originalLanguage() const;
    const QString &targetLanguage() const;
    Language language() const;
    bool isPreparing() const;
    // The message of the last failed preparation, if any.
    const std::optional<QString> &failure() const;
    const QList<Request> &pending() const;
    int requestID() const;
    const QList<NarrationSegment> &segments() const;
    int startIndex() const;
    int endIndex() const;
    // The known translation of each segment index; entries are never removed.
    const QHash<int, QString> &translations() const;
    bool shouldPlay() const;
    // True while a window preparation or next-window step is under way.
    bool hasPreparation() const;

    // Sets the listening language and starts from the first segment, playing.
    void start(Language language);
    // Restarts at segment index, loading (and playing when play) its window.
    void start(int index, bool play);
    // Switches language, or retries after a failure, from the current segment.
    void setLanguage(Language language);
    // Adds segments after the last one (the rest of the book arriving while
    // the first ones are heard). In the book's language they join what the
    // player is narrating; a narration that ran out of segments goes on with them.
    void appendSegments(const QList<NarrationSegment> &segments);
    // Stops everything: preparation, pending requests and the player.
    void cancel();
    // The player's end callback: prepares the next window while this lives.
    std::function<void()> playerDidFinish();
    // Starts the segments after the current window, if any (the next
    // translated window, or segments added after the player's list).
    void prepareNextBatch();

    // The segment being heard and, in translation, the translated text.
    std::optional<NarrationFocus> focus() const;
    // The segment being heard and those after it, at most limit of them.
    QList<NarrationSegment> upcomingSegments(int limit) const;
    // The name of the book's language for the language menu.
    QString originalLanguageLabel() const;

    // PendingTranslationSource, used by the translation driver.
    int translationRequestID() const override;
    QList<PendingTranslation> pendingTranslations() const override;
    QString translationTarget() const override;
    void storeTranslation(const QString &translation, int index, int requestID) override;
    void finishBatch(int requestID) override;
    void failBatch(const QString &message, int requestID) override;

signals:
    void languageChanged();
    void isPreparingChanged();
    void failureChanged();
    void pendingChanged(); // on every assignment
    void requestIDChanged();
    void startIndexChanged();
    void endIndexChanged();
    void translationsChanged(); // on every insertion
    void preparationChanged();
    void shouldPlayChanged();

private:
    // What the cache and the recogniser said about one segment of a window.
    struct Lookup {
        int index = 0;
        std::optional<QString> translation; // none: to be requested
    };

    void playWindow();
    void prepareWindow(int requestID);
    void applyLookups(const QList<Lookup> &lookups, int requestID);
    NarrationSegment segmentAt(int index) const;
    void fail(const QString &message, int requestID);
    int currentNarratorIndex() const;
    void cancelPreparation();
    std::shared_ptr<std::stop_source> newPreparation();

    void setLanguageValue(Language language);
    void setIsPreparing(bool value);
    void setFailure(const std::optional<QString> &value);
    void setPending(const QList<Request> &value);
    void raiseRequestID();
    void setStartIndex(int value);
    void setEndIndex(int value);
    void setShouldPlay(bool value);
    void insertTranslation(int index, const QString &text);

    QPointer<NarrationPlayer> m_player;
    const QString m_originalLanguage;
    const QString m_targetLanguage;
    Language m_language = Language::original;
    bool m_isPreparing = false;
    std::optional<QString> m_failure;
    QList<Request> m_pending;
    int m_requestID = 0;
    QList<NarrationSegment> m_segments;
    const std::shared_ptr<TranslationCache> m_cache;
    const qint64 m_bookID;
    const QString m_format;
    const QString m_title;
    int m_startIndex = 0;
    int m_endIndex = 0;
    QHash<int, QString> m_translations;
    std::shared_ptr<std::stop_source> m_preparation; // the running step, none when idle
    bool m_shouldPlay = true;
    bool m_reachedEnd = false; // the player finished with no segment left to narrate
};
