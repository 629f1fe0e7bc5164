#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// One text of a batch; the identifier comes back with its answer.
struct TranslationRequest {
    QString sourceText;
    std::optional<QString> clientIdentifier;

    bool operator==(const TranslationRequest &) const = default;
};

// One answer of a batch, matched to its request by source text or identifier.
struct TranslationResponse {
    QString sourceText;
    QString targetText;
    std::optional<QString> clientIdentifier;

    bool operator==(const TranslationResponse &) const = default;
};

// What the device can do for a pair of languages.
enum class LanguageAvailabilityStatus {
    installed,   // the pair translates on this device now
    supported,   // the pair could be installed
    unsupported, // the pair cannot be translated here
    unknown,     // the translator could not tell
};

// On-device translation. Every call may block (a process, a model), so callers
// run them on worker threads; implementations are safe to use from several
// threads at once. Languages are codes such as "fr", "en-US" or "pt_BR".
class OnDeviceTranslator
{
public:
    using ResponseHandler = std::function<void(const TranslationResponse &)>;

    virtual ~OnDeviceTranslator() = default;

    // Whether the pair can be translated; never throws.
    virtual LanguageAvailabilityStatus status(const QString &source, const QString &target) = 0;

    // One text into target; an empty source means the translator recognises
    // it. Throws TranslationError, or OperationCancelled once token stops.
    virtual QString translate(const QString &text, const QString &source, const QString &target,
                              std::stop_token token) = 0;

    // Every request into target, handing each answer to onResponse as it comes,
    // in any order, on the calling thread. Throws TranslationError (possibly
    // after some answers) or OperationCancelled.
    virtual void translateBatch(const QList<TranslationRequest> &requests, const QString &source,
                                const QString &target, const ResponseHandler &onResponse,
                                std::stop_token token) = 0;

    // The French message for a pair status() calls unsupported: which
    // languages lack a pair and what to install.
    virtual QString unsupportedMessage(const QString &source, const QString &target) const;
};
