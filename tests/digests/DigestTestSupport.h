#pragma once

#include "LanguageModel/AnthropicClient.h"
#include "LanguageModel/OpenAICompatibleClient.h"
#include "LirabelUI/digests/DigestScript.h"
#include "tests/support/LoopbackModelServer.h"

#include <QFile>

#include <QtTest>

#include <memory>

// A script with the given fields and fixed others.
inline DigestScript makeScript(qint64 bookID, const DigestPlan &plan,
    const QString &text = QStringLiteral("Bonjour."), double createdAt = 800000000)
{
    DigestScript script;
    script.bookID = bookID;
    script.plan = plan;
    script.text = text;
    script.model = QStringLiteral("qwen3");
    script.inputTokens = 10;
    script.outputTokens = 4;
    script.createdAt = QDateTime::fromSecsSinceEpoch(978307200 + qint64(createdAt), Qt::UTC);
    script.language = QStringLiteral("fr");
    return script;
}

inline DigestPlan plan(DigestFormat format, DigestAngle angle = DigestAngle::faithful,
    DigestScope scope = DigestScope::wholeBook)
{
    return DigestPlan { scope, format, angle };
}

// An OpenAI-compatible client of the server (no prices).
inline std::shared_ptr<const LanguageModel::LLMClient> openAIClient(const LoopbackModelServer &server)
{
    return std::make_shared<LanguageModel::OpenAICompatibleClient>(
        server.baseURL(), QStringLiteral("qwen3-test"), std::nullopt, std::nullopt, nullptr, 30.0);
}

// An Anthropic client of the server, priced by its model.
inline std::shared_ptr<const LanguageModel::LLMClient> anthropicClient(const LoopbackModelServer &server)
{
    return std::make_shared<LanguageModel::AnthropicClient>(QStringLiteral("sk-ant-test"),
        LanguageModel::AnthropicClient::defaultModel, QStringLiteral("high"), server.baseURL(), nullptr,
        30.0);
}

// The user text of a received request in either wire format.
inline QString userText(const LoopbackModelServer::Received &request)
{
    const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
    const QJsonValue last = messages.last().toObject().value(QStringLiteral("content"));
    if (last.isString())
        return last.toString();
    return last.toArray().first().toObject().value(QStringLiteral("text")).toString();
}

// The golden file's text.
inline QString golden(const QString &name)
{
    QFile file(QString::fromLocal8Bit(qgetenv("LIRABEL_SOURCE_DIR"))
        + QStringLiteral("/tests/digests/golden/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qWarning() << "missing golden file" << name;
    return QString::fromUtf8(file.readAll());
}
