#pragma once

#include "CalibreKit/HTTPTransport.h"
#include "LanguageModel/LLMClient.h"
#include "LanguageModel/LLMError.h"
#include "tests/support/LoopbackModelServer.h"

#include <QJsonDocument>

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

// What one call gave: its response, or the description of its LLMError.
struct CallOutcome {
    std::optional<LanguageModel::LLMResponse> response;
    QString error;
};

inline CallOutcome outcomeOf(const LanguageModel::LLMClient &client, const LanguageModel::LLMRequest &request)
{
    CallOutcome outcome;
    if (const auto error = llmErrorOf([&] { outcome.response = client.complete(request); }))
        outcome.error = error->errorDescription();
    return outcome;
}

// The server answers status with body; the call must fail with kind, and an
// http error must carry the status and the body as text.
inline void verifyRejection(const LanguageModel::LLMClient &client, LoopbackModelServer &server, int status,
    const QByteArray &body, LanguageModel::LLMError::Kind kind)
{
    server.enqueue(LoopbackModelServer::Reply::raw(status, body));
    const auto error = llmErrorOf([&] {
        client.complete(LanguageModel::LLMRequest { QStringLiteral("s"), QStringLiteral("u"), 16 });
    });
    QVERIFY(error);
    QCOMPARE(error->kind(), kind);
    if (kind == LanguageModel::LLMError::Kind::http) {
        QCOMPARE(error->status(), status);
        QCOMPARE(error->text(), QString::fromUtf8(body));
    }
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
