#pragma once

#include "CalibreKit/AuthenticationCache.h"
#include "CalibreKit/CalibreBook.h"
#include "CalibreKit/CalibreServer.h"
#include "CalibreKit/ConversionData.h"
#include "CalibreKit/ConversionProgress.h"
#include "CalibreKit/FTSResult.h"
#include "CalibreKit/HTTPTransport.h"
#include "CalibreKit/JSONValue.h"
#include "CalibreKit/LibraryInfo.h"
#include "CalibreKit/ReadingPosition.h"
#include "CalibreKit/SearchResult.h"
#include "CalibreKit/ServerFlavor.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace CalibreKit {

// One name=value pair of a request's query; a missing value sends the name alone.
struct QueryItem
{
    QString name;
    std::optional<QString> value;
    friend bool operator==(const QueryItem &, const QueryItem &) = default;
};

// The client of one calibre-server. A small value: copies share the transport,
// the authentication cache and the default library learned from the server.
// Every call blocks; run it on a worker thread. Failures are thrown:
// CalibreError, TransportError, and OperationCancelled once stop is requested.
class CalibreClient
{
public:
    // Receives a conversion's percentage (0 to 100) and message.
    using ProgressCallback = std::function<void(double percent, const QString &message)>;
    // Receives one page of allBooks, the number gathered so far and the total.
    using PageCallback =
        std::function<void(const QMap<qint64, CalibreBook> &page, qsizetype gathered, qint64 total)>;

    // How often a started conversion's state is asked for: first after
    // `first`, then after twice the previous wait, never more than `longest`
    // apart (a conversion takes seconds to minutes).
    struct ConversionPolling
    {
        std::chrono::milliseconds first{400};
        std::chrono::milliseconds longest{3000};
    };

    // A client for server over transport; a new cache when none is given.
    CalibreClient(CalibreServer server, std::shared_ptr<HTTPTransport> transport,
                  std::shared_ptr<AuthenticationCache> authentication = {});

    // The server description given at creation.
    const CalibreServer &server() const { return m_server; }
    // The shared authentication cache.
    std::shared_ptr<AuthenticationCache> authentication() const { return m_authentication; }
    // The transport given at creation.
    std::shared_ptr<HTTPTransport> transport() const { return m_transport; }
    // The polling of this client's conversions; a copy keeps it.
    ConversionPolling conversionPolling() const { return m_polling; }
    void setConversionPolling(ConversionPolling polling) { m_polling = polling; }

    // --- request road ---

    // The full address of path (each segment percent-encoded on its own,
    // "." and ".." refused) with the query items, then "library_id" when
    // given, or by default for /conversion/, /cdb/ and /fts/ paths.
    QUrl makeURL(const QString &path, const QList<QueryItem> &queryItems = {},
                 const std::optional<QString> &libraryID = {}) const;
    // A copy of request with "Authorization" (once a challenge was learned)
    // and "Accept" (application/json unless already set).
    HTTPRequest authorize(const HTTPRequest &request) const { return authorized(request, nullptr); }
    // Sends request with "Authorization" (once learned) and "Accept", and once
    // more when the reply taught a new challenge. Returns the last reply.
    HTTPResponse send(const HTTPRequest &request, std::stop_token stop = {}) const;
    // Throws the CalibreError for a reply whose status is not 2xx.
    void validate(const HTTPResponse &response, const HTTPRequest &request) const;
    // GET, validate and parse the body as one JSON object (decoding errors
    // name path).
    QJsonObject getJSONObject(const QString &path, const QList<QueryItem> &queryItems,
                              const std::optional<QString> &libraryID, std::stop_token stop) const;
    // "METHOD scheme://host:port/path?query" of a request: what messages may
    // show of it (never user information).
    static QString requestLine(const HTTPRequest &request);

    // --- catalogue ---

    // The libraries of the server and its default one.
    LibraryInfo libraryInfo(std::stop_token stop = {}) const;
    // calibreServer when /ajax/library-info answers; else calibreWeb when
    // /opds answers, unknown otherwise.
    ServerFlavor detectFlavor(std::stop_token stop = {}) const;
    // One page of book identifiers matching query.
    SearchResult search(const std::optional<QString> &query, qint64 offset, qint64 num,
                        const QString &sort, const QString &sortOrder,
                        const std::optional<QString> &vl = {},
                        const std::optional<QString> &libraryID = {}, std::stop_token stop = {}) const;
    // The metadata of these books; members that fail to decode are skipped.
    QMap<qint64, CalibreBook> books(const QList<qint64> &ids,
                                    const std::optional<QString> &libraryID = {},
                                    std::stop_token stop = {}) const;
    // The metadata of one book.
    CalibreBook book(qint64 id, const std::optional<QString> &libraryID = {},
                     std::stop_token stop = {}) const;
    // Every book of the library, page after page, newest first.
    QMap<qint64, CalibreBook> allBooks(qint64 pageSize, const std::optional<QString> &libraryID = {},
                                       const PageCallback &progress = {},
                                       std::stop_token stop = {}) const;

    // --- downloads, positions, full-text search, database commands ---

    // The download address of a book file, without contacting the server.
    QUrl downloadURL(qint64 bookID, const QString &format,
                     const std::optional<QString> &libraryID = {}) const;
    // The whole book file (no size cap).
    QByteArray download(qint64 bookID, const QString &format,
                        const std::optional<QString> &libraryID = {}, std::stop_token stop = {}) const;
    // Writes the book file into destination as it arrives (no size cap);
    // on a failure, destination may hold part of it.
    void download(qint64 bookID, const QString &format, QIODevice &destination,
        const std::optional<QString> &libraryID = {}, std::stop_token stop = {}) const;
    // The cover image bytes as the server sent them.
    QByteArray cover(qint64 bookID, const std::optional<QString> &libraryID = {},
                     std::stop_token stop = {}) const;
    // The positions the server keeps for the book and format (an empty list
    // when the reply does not read as positions).
    QList<ReadingPosition> readingPositions(qint64 bookID, const QString &format,
                                            const std::optional<QString> &libraryID = {},
                                            std::stop_token stop = {}) const;
    // Stores a position on the server.
    void setReadingPosition(qint64 bookID, const QString &format, const ReadingPosition &position,
                            const std::optional<QString> &libraryID = {},
                            std::stop_token stop = {}) const;
    // Searches the text of the books, optionally within some of them.
    FTSResult fullTextSearch(const QString &query, const std::optional<QList<qint64>> &bookIDs = {},
                             const std::optional<QString> &libraryID = {},
                             std::stop_token stop = {}) const;
    // Runs a command of the database interface; returns the reply unparsed.
    QByteArray cdbCommand(const QString &command, const QList<JSONValue> &arguments,
                          const std::optional<QString> &libraryID = {},
                          std::stop_token stop = {}) const;

    // --- server-side conversion ---

    // What the book converts from and to.
    ConversionData conversionData(qint64 bookID, const std::optional<QString> &libraryID = {},
                                  std::stop_token stop = {}) const;
    // Starts a job; returns its identifier.
    qint64 startConversion(qint64 bookID, const QString &inputFormat, const QString &outputFormat,
                           const QMap<QString, JSONValue> &options,
                           const std::optional<QString> &libraryID = {},
                           std::stop_token stop = {}) const;
    // The state of a job; abort asks the server to stop it.
    ConversionProgress conversionStatus(qint64 jobID, bool abort,
                                        const std::optional<QString> &libraryID = {},
                                        std::stop_token stop = {}) const;
    // Asks the server to stop a job; never fails.
    void abortConversion(qint64 jobID, const std::optional<QString> &libraryID = {}) const noexcept;
    // Converts the book and returns the produced format (upper case). A
    // cancellation once the job is started asks the server to abort it.
    QString convert(qint64 bookID, const std::optional<QString> &inputFormat,
                    const QString &outputFormat, const QMap<QString, JSONValue> &options = {},
                    const std::optional<QString> &libraryID = {},
                    const ProgressCallback &progress = {}, std::stop_token stop = {}) const;
    // The first readable format of the book, converting only when it has none.
    QString convertIfNeeded(const CalibreBook &book, const QString &outputFormat,
                            const std::optional<QString> &libraryID = {},
                            const ProgressCallback &progress = {}, std::stop_token stop = {}) const;
    // The source format to convert from, by priority for the target.
    static std::optional<QString> pickInputFormat(const QStringList &available,
                                                  const QString &outputFormat);

private:
    struct SharedState;

    HTTPRequest authorized(const HTTPRequest &request, quint64 *generation) const;
    // "scheme://host:port/base/path" of a path on this server, for messages.
    QString describe(const QString &path) const;
    // Hands the authorized request to transmit, once more after a new
    // challenge; a failure names the server and the request.
    HTTPResponse sendThrough(
        const HTTPRequest &request, const std::function<HTTPResponse(const HTTPRequest &)> &transmit) const;
    HTTPResponse sendOnce(
        const HTTPRequest &request, const std::function<HTTPResponse(const HTTPRequest &)> &transmit) const;
    QString librarySegment(const std::optional<QString> &libraryID) const;
    QString requiredLibrary(const std::optional<QString> &libraryID, std::stop_token stop) const;
    HTTPResponse exchange(const HTTPRequest &request, std::stop_token stop) const;
    // Polls a started job until it ends; returns the produced format.
    QString pollConversion(qint64 jobID, const std::optional<QString> &libraryID,
        const ProgressCallback &progress, std::stop_token stop) const;

    CalibreServer m_server;
    std::shared_ptr<HTTPTransport> m_transport;
    std::shared_ptr<AuthenticationCache> m_authentication;
    std::shared_ptr<SharedState> m_shared;
    ConversionPolling m_polling;
};

} // namespace CalibreKit
