#pragma once

#include <QString>

namespace LanguageModel {

// One completion as the server gave it.
struct LLMResponse {
    QString text;
    // Token counts the server reported, 0 when it reported none.
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    // True when the answer stopped at the output limit.
    bool wasTruncated = false;

    friend bool operator==(const LLMResponse &, const LLMResponse &) = default;
};

} // namespace LanguageModel
