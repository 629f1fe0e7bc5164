#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

// A language-model server on 127.0.0.1 for tests: it records every request it
// receives and answers with scripted replies in the published wire formats of
// the OpenAI chat-completions and Anthropic messages interfaces. Replies can
// also stay silent, trickle bytes forever or drop the connection, to exercise
// time-outs and broken exchanges. Each connection is served on its own thread.
class LoopbackModelServer
{
public:
    // One request as received.
    struct Received {
        QByteArray method;
        QByteArray path;
        // Header names lower-cased.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;

        // The body parsed as a JSON object (empty when it is not one).
        QJsonObject json() const;
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    // One scripted reply.
    struct Reply {
        enum class Behaviour {
            answer, // status, headers and body, then close
            silent, // accept and never answer
            trickle, // start a reply and send one header byte every 100 ms, never finishing
            drop, // close the connection without a byte
        };
        Behaviour behaviour = Behaviour::answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Further header lines, such as "Location: ...".
        QList<QByteArray> headerLines;

        static Reply raw(
            int status, const QByteArray &body, const QByteArray &contentType = "application/json");
        static Reply json(int status, const QJsonObject &object);
        // A redirect to location (an absolute address).
        static Reply redirect(int status, const QUrl &location);
        static Reply silent();
        static Reply trickle();
        static Reply drop();
    };

    using Script = std::function<Reply(const Received &)>;

    // Listens on a free loopback port. Until told otherwise it answers 500.
    LoopbackModelServer();
    ~LoopbackModelServer();
    LoopbackModelServer(const LoopbackModelServer &) = delete;
    LoopbackModelServer &operator=(const LoopbackModelServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path ("/v1" by default).
    QUrl baseURL(const QString &path = QStringLiteral("/v1")) const;

    // Replies used in order, one per request, before the script is asked.
    void enqueue(const Reply &reply);
    // Answers every request that finds the queue empty.
    void setScript(Script script);

    // Every request received so far, in order.
    QList<Received> received() const;
    // The last request received; fails the test when there is none.
    Received last() const;

    // ---- The providers' wire formats ----

    // A chat completion: choices[0].message.content, finish_reason, usage.
    static QJsonObject openAICompletion(const QString &content,
        const QString &finishReason = QStringLiteral("stop"),
        std::optional<std::pair<int, int>> usage = std::pair { 12, 5 });
    // A messages answer with the given content blocks.
    static QJsonObject anthropicMessage(const QJsonArray &content,
        const QString &stopReason = QStringLiteral("end_turn"),
        std::optional<std::pair<int, int>> usage = std::pair { 12, 5 });
    static QJsonObject anthropicText(const QString &text);
    // Error bodies as each provider writes them.
    static QJsonObject openAIError(
        const QString &message, const QString &type = QStringLiteral("invalid_request_error"));
    static QJsonObject anthropicError(
        const QString &message, const QString &type = QStringLiteral("invalid_request_error"));

    // A loopback port on which nothing listens (a refused connection).
    static int closedPort();

private:
    void acceptLoop();
    void serve(int connection);
    Reply nextReply(const Received &request);
    std::optional<Received> readRequest(int connection);
    bool waitWhileOpen(int connection, int milliseconds);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    mutable QMutex m_mutex;
    QList<Received> m_received;
    std::deque<Reply> m_queue;
    Script m_script;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};
