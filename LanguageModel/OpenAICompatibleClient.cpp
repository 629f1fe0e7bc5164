/*
 * Performs a chat completion as a single blocking exchange. The constructor settles the
 * descriptor, time limit and transport; complete() then builds the body, attaches the key if it
 * may travel, sends through LLMTransport and reads the answer with AnswerReader. No member changes
 * after construction, so a call leaves nothing behind for the next one.
 */
#include "LanguageModel/OpenAICompatibleClient.h"

#include "CalibreKit/URLSessionTransport.h"
#include "LanguageModel/AnswerReader.h"
#include "LanguageModel/EndpointPath.h"
#include "LanguageModel/JsonBodyWriter.h"
#include "LanguageModel/LLMError.h"
#include "LanguageModel/LLMTransport.h"
#include "LirabelLocalization/L10n.h"

namespace LanguageModel {

// A descriptor given by the caller takes precedence over model: both the request body and the
// time-out error use m_descriptor.model.
OpenAICompatibleClient::OpenAICompatibleClient(const QUrl &baseURL, const QString &model,
    const std::optional<QString> &apiKey, const std::optional<LLMDescriptor> &descriptor,
    std::shared_ptr<CalibreKit::HTTPTransport> transport, std::optional<double> timeout)
    : m_descriptor(descriptor.value_or(makeDescriptor(baseURL, model)))
    , m_baseURL(baseURL)
    , m_apiKey(apiKey)
    , m_transport(std::move(transport))
    , m_timeout(timeout.value_or(timeoutFor(baseURL)))
{
    // Made here rather than in the initialiser list because m_timeout is declared, and so
    // initialised, after m_transport.
    if (!m_transport)
        m_transport = std::make_shared<CalibreKit::URLSessionTransport>(m_timeout);
}

LLMDescriptor OpenAICompatibleClient::makeDescriptor(const QUrl &baseURL, const QString &model)
{
    const QString host = baseURL.host();
    // The values are matched by position, so their order must follow the fields of LLMDescriptor.
    return LLMDescriptor {
        QStringLiteral("openai-compatible"),
        host.isEmpty() ? L10n::string(QStringLiteral("Compatible OpenAI")) : host,
        model,
        LLMTransport::isLocalNetworkHost(baseURL) ? LLMDescriptor::Location::localNetwork
                                                  : LLMDescriptor::Location::cloud,
        std::nullopt,
        std::nullopt,
    };
}

double OpenAICompatibleClient::timeoutFor(const QUrl &baseURL)
{
    return LLMTransport::isLocalNetworkHost(baseURL) ? LLMTransport::localTimeout
                                                     : LLMTransport::remoteTimeout;
}

QUrl OpenAICompatibleClient::endpoint() const
{
    return appendingPath(m_baseURL, QStringLiteral("chat/completions"));
}

QByteArray OpenAICompatibleClient::body(const LLMRequest &request) const
{
    // Turns one message into its own JSON object, which is then placed in the array: the system
    // text first, then the user's.
    const auto message = [](const QString &role, const QString &content) {
        return JsonBodyWriter()
            .add(QStringLiteral("role"), role)
            .add(QStringLiteral("content"), content)
            .bytes();
    };
    return JsonBodyWriter()
        .add(QStringLiteral("model"), m_descriptor.model)
        .addJson(QStringLiteral("messages"),
            JsonBodyWriter::array({ message(QStringLiteral("system"), request.system),
                message(QStringLiteral("user"), request.user) }))
        .add(QStringLiteral("max_tokens"), qint64(request.maxOutputTokens))
        .add(QStringLiteral("stream"), false)
        .bytes();
}

LLMResponse OpenAICompatibleClient::complete(const LLMRequest &request, std::stop_token stop) const
{
    CalibreKit::HTTPRequest http = LLMTransport::jsonPost(endpoint(), body(request));
    // An empty key counts as none: no header is added and no check is made, so a server without a
    // key can be reached over plain http. With a key, the check comes before anything is sent.
    if (m_apiKey && !m_apiKey->isEmpty()) {
        LLMTransport::ensureKeyMayTravel(http.url);
        http.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *m_apiKey);
    }
    // A status outside 200 to 299 has already thrown by now, so only accepted bodies are parsed.
    const AnswerReader answer(
        LLMTransport::exchange(http, *m_transport, m_descriptor.model, m_timeout, std::move(stop)));
    const QJsonArray choices = AnswerReader::requiredArray(answer.root(), QStringLiteral("choices"), {});
    std::optional<QString> content;
    std::optional<QString> finishReason;
    // Every choice must decode; only the first is used.
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // Gives the place of the element in the answer: for i = 1, "choices[1]", and
        // "choices[1].message" for its text.
        const QString path = QStringLiteral("choices[%1]").arg(i);
        const QJsonObject choice = AnswerReader::objectElement(choices, i, QStringLiteral("choices"));
        const auto message = AnswerReader::optionalObject(choice, QStringLiteral("message"), path);
        const auto text = message ? AnswerReader::optionalString(
                              *message, QStringLiteral("content"), path + QStringLiteral(".message"))
                                  : std::nullopt;
        const auto reason = AnswerReader::optionalString(choice, QStringLiteral("finish_reason"), path);
        // Without any element, content stays unset and the call ends in the decoding error below.
        if (i == 0) {
            content = text;
            finishReason = reason;
        }
    }
    const auto [promptTokens, completionTokens]
        = answer.tokenCounts(QStringLiteral("prompt_tokens"), QStringLiteral("completion_tokens"));
    // Only a missing content fails; an optional holding an empty string is returned as an empty
    // answer.
    if (!content)
        throw LLMError::decoding(L10n::string(QStringLiteral("aucun contenu dans la réponse")));
    // "length" is the finish reason for reaching the token limit. An absent reason compares
    // unequal, giving false. Truncation is reported in the response, not thrown, so callers must
    // check wasTruncated.
    return LLMResponse { *content, promptTokens, completionTokens,
        finishReason == QStringLiteral("length") };
}

} // namespace LanguageModel
