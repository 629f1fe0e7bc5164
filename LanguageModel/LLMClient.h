#pragma once

#include "LanguageModel/LLMDescriptor.h"
#include "LanguageModel/LLMRequest.h"
#include "LanguageModel/LLMResponse.h"

#include <stop_token>

namespace LanguageModel {

// A language-model client: describes itself and completes one request per
// call. Immutable once made, so one client may serve several calls at once.
class LLMClient
{
public:
    virtual ~LLMClient() = default;

    // What the client is; the same value for the client's whole life.
    virtual const LLMDescriptor &descriptor() const = 0;

    // One HTTP exchange with the model server. Blocking: call it from a worker
    // thread. Throws LLMError for every failure it recognises, OperationCancelled
    // once stop is requested, and passes other transport errors on unchanged.
    virtual LLMResponse complete(const LLMRequest &request, std::stop_token stop = {}) const = 0;
};

} // namespace LanguageModel
