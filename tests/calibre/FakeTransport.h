#pragma once

#include "CalibreKit/HTTPTransport.h"
#include "LirabelPlatform/concurrency/Cancellation.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

// A scripted transport: records every request and answers from a queue of
// replies (or a handler), so tests see exactly what the client sends.
class FakeTransport : public CalibreKit::HTTPTransport
{
public:
    using Handler = std::function<CalibreKit::HTTPResponse(const CalibreKit::HTTPRequest &, std::stop_token)>;

    void enqueue(int status, const QByteArray &body = {}, const QMap<QString, QString> &headers = {})
    {
        QMutexLocker locker(&m_mutex);
        m_replies.append(CalibreKit::HTTPResponse{status, headers, body});
    }

    void setHandler(Handler handler)
    {
        QMutexLocker locker(&m_mutex);
        m_handler = std::move(handler);
    }

    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        Handler handler;
        {
            QMutexLocker locker(&m_mutex);
            m_requests.append(request);
            handler = m_handler;
            if (!handler) {
                throwIfCancelled(stop);
                if (m_replies.isEmpty())
                    return CalibreKit::HTTPResponse{500, {}, "no scripted reply"};
                return m_replies.takeFirst();
            }
        }
        return handler(request, stop);
    }

    QList<CalibreKit::HTTPRequest> requests() const
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }

    // "path?query" of request number index.
    QString target(int index) const
    {
        const QUrl url = requests().at(index).url;
        const QString query = url.query(QUrl::FullyEncoded);
        return url.path(QUrl::FullyEncoded) + (query.isEmpty() ? QString() : u'?' + query);
    }

private:
    mutable QMutex m_mutex;
    QList<CalibreKit::HTTPResponse> m_replies;
    QList<CalibreKit::HTTPRequest> m_requests;
    Handler m_handler;
};
