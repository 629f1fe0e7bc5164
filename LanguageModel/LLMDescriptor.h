#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace LanguageModel {

// What a language-model client is, fixed when the client is made.
struct LLMDescriptor {
    // Where the model runs.
    enum class Location { localNetwork, cloud };

    QString id;
    QString displayName;
    QString model;
    Location location = Location::cloud;
    // US dollars per million tokens; absent when the model has no price.
    std::optional<double> inputPricePerMTok;
    std::optional<double> outputPricePerMTok;

    // The price of a call in US dollars; absent unless both prices are known.
    std::optional<double> cost(qint64 inputTokens, qint64 outputTokens) const;
    // True when neither price is known: the spending cap never applies.
    bool isFree() const { return !inputPricePerMTok && !outputPricePerMTok; }

    friend bool operator==(const LLMDescriptor &, const LLMDescriptor &) = default;
};

size_t qHash(const LLMDescriptor &descriptor, size_t seed = 0);

} // namespace LanguageModel
