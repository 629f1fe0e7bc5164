#pragma once

#include <QHashFunctions>
#include <QString>

namespace LanguageModel {

// One completion request.
struct LLMRequest {
    QString system;
    QString user;
    // The most tokens the model may write.
    int maxOutputTokens = 0;

    friend bool operator==(const LLMRequest &, const LLMRequest &) = default;
};

inline size_t qHash(const LLMRequest &request, size_t seed = 0)
{
    return qHashMulti(seed, request.system, request.user, request.maxOutputTokens);
}

} // namespace LanguageModel
