#pragma once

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

} // namespace LanguageModel
