#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"
#include "LirabelUI/translation/SentenceTranslationPhase.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "LirabelUI/translation/TranslationModelStatus.h"

#include <QObject>

#include <memory>
#include <optional>

// Translates one passage at a time (the reader's selection) into the
// translation language: from the cache when it can, refusing a passage
// already in that language or a pair the device cannot translate, otherwise
// by publishing a request (pending text + a new token) that its
// SentenceTranslationRunner carries out. One per window; lives on the GUI
// thread, and cache and recognition work run on workers.
class SentenceTranslator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SentenceTranslationPhase phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(TranslationModelStatus modelStatus READ modelStatus NOTIFY modelStatusChanged)
    Q_PROPERTY(std::optional<QString> pending READ pending WRITE setPending NOTIFY pendingChanged)
    Q_PROPERTY(int requestToken READ requestToken NOTIFY requestTokenChanged)
    Q_PROPERTY(QString targetLanguageCode READ targetLanguageCode WRITE setTargetLanguageCode NOTIFY
            targetLanguageCodeChanged)
    Q_PROPERTY(std::optional<QString> sourceLanguageCode READ sourceLanguageCode WRITE setSourceLanguageCode
            NOTIFY sourceLanguageCodeChanged)
public:
    // The engine under which every result is cached.
    static QString engineID();

    // Idle, status unknown, nothing pending; availability asks translator
    // about language pairs. The status is not queried yet.
    SentenceTranslator(std::shared_ptr<TranslationCache> cache, const QString &targetLanguageCode,
        std::shared_ptr<OnDeviceTranslator> translator, QObject *parent = nullptr);

    const SentenceTranslationPhase &phase() const;
    void setPhase(const SentenceTranslationPhase &phase);
    TranslationModelStatus modelStatus() const;
    const std::optional<QString> &pending() const;
    void setPending(const std::optional<QString> &pending);
    int requestToken() const;
    QString targetLanguageCode() const;
    // A new target clears the phase and the pending text and refreshes the status.
    void setTargetLanguageCode(const QString &code);
    const std::optional<QString> &sourceLanguageCode() const;
    // A new source (the book's language) refreshes the status.
    void setSourceLanguageCode(const std::optional<QString> &code);

    // The translator the runner hands requests to.
    std::shared_ptr<OnDeviceTranslator> onDeviceTranslator() const;

    // Starts translating a passage; the outcome is published in phase,
    // pending and requestToken. A later call supersedes an earlier one whose
    // cache lookup has not come back yet.
    void translate(const QString &text);

    // True from translate() until its passage's language is recognised: the
    // pair to name in a refusal is not known before.
    bool isRecognising() const;

    // The runner's result for source, made for target: cached under that
    // target, and shown only while it is still the pending request's.
    void finish(const QString &source, const QString &translation, const QString &target);

    // The runner's failure for source: shown when source is still pending.
    void fail(const QString &source, const QString &message);

    // Asks for the availability of the current pair; the latest answer wins.
    void refreshModelStatus();

    // Back to idle with nothing pending, the last passage's language
    // forgotten (the panel does this before closing).
    void reset();

    // The message shown for a pair that cannot be translated: what to
    // install when no engine serves it, from the last passage's language
    // (the book's before any), else the status's own label.
    QString refusalMessage(TranslationModelStatus status) const;

signals:
    void phaseChanged();
    void modelStatusChanged();
    void pendingChanged();
    void requestTokenChanged();
    void targetLanguageCodeChanged();
    void sourceLanguageCodeChanged();
    // A lookup started by translate() came back and was applied (for tests
    // and screens that wait on it).
    void lookupFinished();
    // A status refresh came back and was applied.
    void modelStatusRefreshed();

private:
    struct Lookup {
        std::optional<QString> cached;
        std::optional<QString> language;
        // The pair's availability from the passage's language.
        std::optional<TranslationModelStatus> status;
    };
    // The language the availability is asked from: the last passage's,
    // else the book's.
    std::optional<QString> statusSource() const;
    void applyLookup(const QString &text, const Lookup &lookup);
    void setModelStatus(TranslationModelStatus status);

    const std::shared_ptr<TranslationCache> m_cache;
    const std::shared_ptr<OnDeviceTranslator> m_translator;
    SentenceTranslationPhase m_phase;
    TranslationModelStatus m_modelStatus = TranslationModelStatus::unknown;
    std::optional<QString> m_pending;
    int m_requestToken = 0;
    QString m_targetLanguageCode;
    std::optional<QString> m_sourceLanguageCode;
    std::optional<QString> m_passageLanguage; // recognised in the last passage looked up
    quint64 m_lookupGeneration = 0; // the latest translate() or target change
    bool m_recognising = false;
    quint64 m_statusGeneration = 0; // the latest status refresh
};
