/*
 * Prices a call from its token counts, and hashes the fields of a descriptor so that equal ones
 * hash alike.
 */
#include "LanguageModel/LLMDescriptor.h"

namespace LanguageModel {

std::optional<double> LLMDescriptor::cost(qint64 inputTokens, qint64 outputTokens) const
{
    if (!inputPricePerMTok || !outputPricePerMTok)
        return std::nullopt;
    // 2,000 input tokens at 3.0 and 1,000 output tokens at 15.0 cost 0.006 + 0.015 = 0.021.
    return double(inputTokens) / 1'000'000.0 * *inputPricePerMTok
        + double(outputTokens) / 1'000'000.0 * *outputPricePerMTok;
}

size_t qHash(const LLMDescriptor &descriptor, size_t seed)
{
    const auto price = [](const std::optional<double> &value) { return value ? ::qHash(*value) : size_t(1); };
    return qHashMulti(seed, descriptor.id, descriptor.displayName, descriptor.model, int(descriptor.location),
        price(descriptor.inputPricePerMTok), price(descriptor.outputPricePerMTok));
}

} // namespace LanguageModel
