/*
 * Answers HTTP requests from memory, so that client code can run without a network. A request
 * enters through send(), which logs it, may keep it waiting or fail it, and then lets answer()
 * choose a response from the path and the public fields. sendInto() differs only for downloads
 * that must break off partway. One mutex guards the log, the hold and the failure counter, and
 * answer() takes it again, so send() has to let go of it first. Writing the public fields takes no
 * lock: set them before requests start.
 */
#pragma once

#include "CalibreKit/HTTPTransport.h"
#include "CalibreKit/TransportError.h"
#include "LirabelPlatform/concurrency/Cancellation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUrlQuery>
#include <QWaitCondition>

#include <functional>

// An in-memory calibre-server behind the transport seam: a numbered library
// answering search, metadata, download and conversion requests, with ways to
// hold a request until released, make a route fail, or count what was asked.
class FakeCalibreServer : public CalibreKit::HTTPTransport
{
public:
    struct Book {
        qint64 id = 0;
        QString title;
        QStringList formats;
    };

    explicit FakeCalibreServer(int bookCount = 0)
    {
        // Identifiers start at 1 and titles are padded to three digits: book 7 is "Livre 007", so
        // titles sort like identifiers up to 999.
        for (int i = 1; i <= bookCount; ++i)
            books.insert(i, Book{i, QStringLiteral("Livre %1").arg(i, 3, 10, QLatin1Char('0')), {"PDF"}});
    }

    // Books by identifier; the search lists them newest (highest id) first.
    QMap<qint64, Book> books;
    // File bytes served for "<id>/<FORMAT>".
    QMap<QString, QByteArray> files;
    // Identifiers the metadata answer leaves out.
    QSet<qint64> missingFromMetadata;
    // What the conversion reports it produced, and its running reports.
    QString convertedFormat = QStringLiteral("epub");
    // Each status request uses up one entry while the job is running; the request after the last
    // entry reports the end. With these two values the third request finishes the job.
    QList<double> conversionFractions{0.25, 0.75};

    // The answer of /ajax/library-info, or its status when not 200.
    QMap<QString, QString> libraryMap{{"Principale", "Principale"}};
    QString defaultLibrary = QStringLiteral("Principale");
    int libraryInfoStatus = 200;
    // The status of /opds (Calibre-Web answers it).
    int opdsStatus = 404;
    // Every request is refused as with wrong credentials.
    bool refuseCredentials = false;

    // Downloads write this many bytes of the file, then end with a lost
    // connection, or, with stopMidway, wait there for the caller's stop.
    std::optional<qsizetype> cutDownloadsAt;
    bool stopMidway = false;
    // True while a cut download waits midway.
    bool isMidway() const
    {
        QMutexLocker locker(&m_mutex);
        return m_midway;
    }

    // Requests whose path starts with prefix wait for release() (or their stop).
    void hold(const QString &prefix)
    {
        // One prefix is held at a time: a new call replaces the previous one and closes the gate
        // again. release() keeps the prefix but leaves the gate open for later requests.
        QMutexLocker locker(&m_mutex);
        m_held = prefix;
        m_released = false;
    }
    void release()
    {
        QMutexLocker locker(&m_mutex);
        m_released = true;
        m_condition.wakeAll();
    }
    // True once a request is waiting at the hold.
    bool isHolding() const
    {
        QMutexLocker locker(&m_mutex);
        return m_waiting > 0;
    }
    // Requests whose path starts with prefix answer 500, from the nth such request on.
    void failFrom(const QString &prefix, int nth = 1)
    {
        QMutexLocker locker(&m_mutex);
        m_failPrefix = prefix;
        m_failFrom = nth;
        // The count restarts here, so requests made before this call do not bring the failure
        // closer.
        m_failSeen = 0;
    }
    QStringList paths() const
    {
        QMutexLocker locker(&m_mutex);
        return m_paths;
    }
    QList<QUrlQuery> queries() const
    {
        QMutexLocker locker(&m_mutex);
        return m_queries;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        // paths() locks and returns a copy, so the loop runs unlocked; calling this with m_mutex
        // already held would deadlock.
        for (const QString &path : paths())
            n += path.startsWith(prefix) ? 1 : 0;
        return n;
    }

    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        const QString path = request.url.path();
        {
            // This scope ends before answer() is called, because QMutex is not recursive and
            // answer() locks it too. Logging comes first, so held, failed and cancelled requests
            // are counted as well.
            QMutexLocker locker(&m_mutex);
            m_paths.append(path);
            m_queries.append(QUrlQuery(request.url));
            if (!m_held.isEmpty() && path.startsWith(m_held)) {
                ++m_waiting;
                // A stop request does not wake the condition, so the wait ends every 10 ms to look
                // at the token. Waiting releases the mutex, which lets release() and isHolding()
                // in.
                while (!m_released && !stop.stop_requested())
                    m_condition.wait(&m_mutex, 10);
                --m_waiting;
            }
            // The increment stands last so that only matching paths are counted. With nth = 2 the
            // first match passes (1 >= 2 is false), and the second and later ones get 500.
            if (!m_failPrefix.isEmpty() && path.startsWith(m_failPrefix) && ++m_failSeen >= m_failFrom)
                return {500, {}, "panne"};
        }
        // A wait ended by the stop rather than by release() also comes through here, so the check
        // has to stand before the answer.
        throwIfCancelled(stop);
        return answer(path, QUrlQuery(request.url));
    }

    CalibreKit::HTTPResponse sendInto(
        const CalibreKit::HTTPRequest &request, QIODevice &destination, std::stop_token stop) override
    {
        if (!cutDownloadsAt || !request.url.path().startsWith("/get/"))
            return HTTPTransport::sendInto(request, destination, stop);
        // The cut applies only to a successful answer: a 404 or 500 is returned whole and nothing
        // is written to destination.
        const CalibreKit::HTTPResponse whole = send(request, stop);
        if (!whole.isSuccess())
            return whole;
        destination.write(whole.body.left(*cutDownloadsAt));
        if (!stopMidway)
            throw CalibreKit::TransportError(CalibreKit::TransportError::Code::networkConnectionLost);
        QMutexLocker locker(&m_mutex);
        m_midway = true;
        // Only the stop ends this loop; a release() wakes it but it goes back to waiting. The
        // mutex is free during each wait, so isMidway() can see the flag.
        while (!stop.stop_requested())
            m_condition.wait(&m_mutex, 10);
        m_midway = false;
        throw OperationCancelled {};
    }

private:
    static CalibreKit::HTTPResponse json(const QJsonValue &value)
    {
        const QByteArray body = value.isObject() ? QJsonDocument(value.toObject()).toJson()
                                                 : QJsonDocument(value.toArray()).toJson();
        return {200, {{"content-type", "application/json"}}, body};
    }

    QJsonObject bookJson(const Book &book) const
    {
        return {{"title", book.title}, {"authors", QJsonArray{"Auteur"}},
                {"formats", QJsonArray::fromStringList(book.formats)}};
    }

    CalibreKit::HTTPResponse answer(const QString &path, const QUrlQuery &query)
    {
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);
        QMutexLocker locker(&m_mutex);
        // Tested before the routes, so it overrides all of them; a failure set with failFrom()
        // still wins, since send() returns it earlier.
        if (refuseCredentials)
            return {401, {{"www-authenticate", "Basic realm=\"calibre\""}}, "refusé"};
        if (path == "/ajax/library-info") {
            if (libraryInfoStatus != 200)
                return {libraryInfoStatus, {}, "absent"};
            QJsonObject map;
            for (auto it = libraryMap.cbegin(); it != libraryMap.cend(); ++it)
                map.insert(it.key(), it.value());
            return json(QJsonObject{{"library_map", map}, {"default_library", defaultLibrary}});
        }
        if (path == "/opds")
            return {opdsStatus, {}, "<feed/>"};
        if (path.startsWith("/ajax/search")) {
            // QMap keys come in ascending order, so reversing them puts the highest identifier
            // first. The requested sort is echoed in the answer but does not change this order.
            QList<qint64> ids = books.keys();
            std::reverse(ids.begin(), ids.end());
            const QString text = query.queryItemValue("query", QUrl::FullyDecoded);
            if (!text.isEmpty())
                ids.removeIf([&](qint64 id) { return !books.value(id).title.contains(text); });
            const int offset = query.queryItemValue("offset").toInt();
            const int num = query.queryItemValue("num").toInt();
            QJsonArray page;
            // With 130 books, offset 60 and num 60 give positions 60 to 119, identifiers 70 down
            // to 11. An offset past the end gives an empty page, while total_num still counts
            // every match.
            for (int i = offset; i < ids.size() && i < offset + num; ++i)
                page.append(double(ids.at(i)));
            return json(QJsonObject{{"total_num", double(ids.size())}, {"offset", offset}, {"num", num},
                                    {"sort", query.queryItemValue("sort")},
                                    {"sort_order", query.queryItemValue("sort_order")}, {"book_ids", page}});
        }
        if (path.startsWith("/ajax/books")) {
            QJsonObject answer;
            for (const QString &id : query.queryItemValue("ids", QUrl::FullyDecoded).split(',', Qt::SkipEmptyParts)) {
                // Unknown or deliberately missing identifiers are left out without an error, so
                // the answer can hold fewer books than were asked for.
                if (books.contains(id.toLongLong()) && !missingFromMetadata.contains(id.toLongLong()))
                    answer.insert(id, bookJson(books.value(id.toLongLong())));
            }
            return json(answer);
        }
        if (path.startsWith("/ajax/book/") && parts.size() >= 3) {
            const qint64 id = parts.at(2).toLongLong();
            if (!books.contains(id))
                return {404, {}, "absent"};
            return json(bookJson(books.value(id)));
        }
        if (path.startsWith("/get/") && parts.size() >= 3) {
            // The path has the format before the identifier and the key has them the other way
            // round: "/get/PDF/12" looks up "12/PDF". The format's case must match.
            const QString key = parts.at(2) + '/' + parts.at(1);
            if (!files.contains(key))
                return {404, {}, "absent"};
            return {200, {}, files.value(key)};
        }
        if (path.startsWith("/conversion/book-data/"))
            return json(QJsonObject{{"input_formats", QJsonArray{"MOBI"}},
                                    {"output_formats", QJsonArray{"epub", "pdf"}}});
        if (path.startsWith("/conversion/start/"))
            return {200, {}, "17"};
        if (path.startsWith("/conversion/status/")) {
            if (query.hasQueryItem("abort_job"))
                return json(QJsonObject{{"running", false}, {"ok", false}, {"was_aborted", true}});
            // An abort request returns above and uses up no entry. The position is never reset, so
            // a second conversion on the same object starts where the first one stopped.
            if (m_statusCalls < conversionFractions.size())
                return json(QJsonObject{{"running", true},
                                        {"percent", conversionFractions.at(m_statusCalls++)},
                                        {"msg", "Running transforms on e-book..."}});
            return json(QJsonObject{{"running", false}, {"ok", true}, {"fmt", convertedFormat}, {"size", 10}});
        }
        return {404, {}, "route inconnue"};
    }

    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    QString m_held;
    bool m_released = true;
    int m_waiting = 0;
    QString m_failPrefix;
    int m_failFrom = 1;
    int m_failSeen = 0;
    int m_statusCalls = 0;
    bool m_midway = false;
    QStringList m_paths;
    QList<QUrlQuery> m_queries;
};
