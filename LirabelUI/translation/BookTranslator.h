#pragma once

#include "LanguageModel/LLMClient.h"

#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

// Translates one passage of a book with the configured language model. An
// immutable value: copy it into worker tasks freely. It touches neither the
// page nor the cache; it turns a passage into an accepted translation, or
// into nothing.
class BookTranslator
{
public:
    // One answer of the model, as the translator judged it.
    struct Result {
        // The accepted translation; none when the answer was rejected.
        std::optional<QString> translation;
        // What the answer cost in US dollars; none when the model has no price.
        std::optional<double> cost;
    };

    BookTranslator(std::shared_ptr<const LanguageModel::LLMClient> client, const QString &targetLanguage);

    const std::shared_ptr<const LanguageModel::LLMClient> &client() const { return m_client; }
    QString targetLanguage() const { return m_targetLanguage; }

    // Asks the model for passage in the target language. Blocking: call it
    // from a worker. An answer cut at the output limit, empty, or far longer
    // than the passage is rejected; the client's errors (LLMError, transport
    // errors, OperationCancelled once stop is requested) pass through.
    Result translate(const QString &passage, std::stop_token stop = {}) const;

    // The request sent for passage.
    LanguageModel::LLMRequest request(const QString &passage) const;

    // The instructions naming the target language by its label.
    static QString systemPrompt(const QString &languageName);
    // Output tokens allowed for passage: half its characters, at least 256.
    static int outputBudget(const QString &passage);
    // The trimmed answer, or none when it is empty or not shorter than four
    // times the source's characters (at least 200).
    static std::optional<QString> accept(const QString &answer, const QString &source);

private:
    std::shared_ptr<const LanguageModel::LLMClient> m_client;
    QString m_targetLanguage;
};
