#pragma once

#include "CalibreKit/HTTPTransport.h"
#include "LanguageModel/LLMError.h"

#include <QtTest>

#include <functional>
#include <optional>

// The LLMError that call throws, or none when it throws nothing.
inline std::optional<LanguageModel::LLMError> llmErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const LanguageModel::LLMError &error) {
        return error;
    }
    return std::nullopt;
}

// A transport that must never be reached: the call has to fail before sending.
class UnreachableTransport final : public CalibreKit::HTTPTransport
{
public:
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token) override
    {
        ++calls;
        qWarning() << "unexpected request to" << request.url.host();
        return CalibreKit::HTTPResponse { 599, {}, {} };
    }
    int calls = 0;
};
