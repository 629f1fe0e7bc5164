#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

// A scripted HTTP peer on 127.0.0.1 for the libcurl transport: records each
// raw request and writes back the raw bytes the script returns, then closes.
// The reply "HANG" keeps the connection silent until the peer stops.
class LoopbackPeer
{
public:
    using Script = std::function<QByteArray(const QByteArray &request)>;

    explicit LoopbackPeer(Script script) : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~LoopbackPeer()
    {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }

    int port() const { return m_port; }
    QString url(const QString &path = "/") const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    QList<QByteArray> requests() const
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        while (!m_stopping) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            const QByteArray request = readRequest(connection);
            {
                QMutexLocker locker(&m_mutex);
                m_requests.append(request);
            }
            const QByteArray reply = m_script(request);
            if (reply == "HANG") {
                while (!m_stopping) {
                    pollfd peer{connection, POLLIN, 0};
                    if (::poll(&peer, 1, 50) > 0) {
                        char byte;
                        if (::recv(connection, &byte, 1, 0) <= 0)
                            break; // the client gave up
                    }
                }
            } else {
                ::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    }

    QByteArray readRequest(int connection)
    {
        QByteArray data;
        char buffer[4096];
        qsizetype expected = -1;
        while (!m_stopping) {
            pollfd peer{connection, POLLIN, 0};
            if (::poll(&peer, 1, 2000) <= 0)
                break;
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            data.append(buffer, count);
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0 && expected < 0) {
                qsizetype length = 0;
                for (const QByteArray &line : data.left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                expected = end + 4 + length;
            }
            if (expected >= 0 && data.size() >= expected)
                break;
        }
        return data;
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable QMutex m_mutex;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};
