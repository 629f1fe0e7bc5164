#pragma once

#include "CalibreKit/HTTPTransport.h"
#include "LanguageModel/LLMClient.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace LanguageModel {

// The client of any server offering the OpenAI-compatible chat-completions
// interface (LM Studio, Ollama, llama.cpp's server, hosted services): one
// non-streamed exchange per call. The key, when there is one, travels as a
// bearer token.
class OpenAICompatibleClient final : public LLMClient
{
public:
    // Without a descriptor, one is built from the address and model (id
    // "openai-compatible", the host as display name, no prices); without a
    // transport, the client makes a URLSessionTransport with its timeout.
    // timeout overrides the local or remote limit (tests only).
    OpenAICompatibleClient(const QUrl &baseURL, const QString &model, const std::optional<QString> &apiKey,
        const std::optional<LLMDescriptor> &descriptor = std::nullopt,
        std::shared_ptr<CalibreKit::HTTPTransport> transport = nullptr,
        std::optional<double> timeout = std::nullopt);

    // The descriptor the client builds for baseURL and model.
    static LLMDescriptor makeDescriptor(const QUrl &baseURL, const QString &model);
    // 2400 seconds on the local network, 300 elsewhere.
    static double timeoutFor(const QUrl &baseURL);

    const LLMDescriptor &descriptor() const override { return m_descriptor; }
    QUrl baseURL() const { return m_baseURL; }
    std::optional<QString> apiKey() const { return m_apiKey; }
    double timeout() const { return m_timeout; }
    const std::shared_ptr<CalibreKit::HTTPTransport> &transport() const { return m_transport; }

    LLMResponse complete(const LLMRequest &request, std::stop_token stop = {}) const override;

    // The JSON body sent for request.
    QByteArray body(const LLMRequest &request) const;
    // The address requests go to: the base address followed by "/chat/completions".
    QUrl endpoint() const;

private:
    LLMDescriptor m_descriptor;
    QUrl m_baseURL;
    std::optional<QString> m_apiKey;
    std::shared_ptr<CalibreKit::HTTPTransport> m_transport;
    double m_timeout;
};

} // namespace LanguageModel
