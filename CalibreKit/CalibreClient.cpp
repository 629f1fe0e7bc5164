/*
 * Carries a request from a path to a checked reply. authorized adds the headers, sendOnce
 * transmits and retries once after a new challenge, sendThrough puts the request into transport
 * errors, and validate turns a status outside 2xx into a CalibreError. exchange joins sending and
 * validating, and getJSONObject adds address building and parsing for libraryInfo. The default
 * library learned there sits in state shared by copies of the client, where requiredLibrary looks
 * before asking the server.
 */
#include "CalibreKit/CalibreClient.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/ClientSupport.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLOrigin.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelLocalization/L10n.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <algorithm>

namespace CalibreKit {

namespace {

// The most of a server's reason a message shows.
constexpr qsizetype reasonLimit = 300;

// The server's reason for a refusal as one line of plain text: only a plain
// text body counts (a proxy's HTML page is no reason), control characters
// and runs of blanks become one space, and a long text is cut.
QString plainReason(const HTTPResponse &response, const QString &body)
{
    // Stays empty when the reply has no content type, and the body then counts as plain text.
    QString type;
    for (auto it = response.headers.constBegin(); it != response.headers.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
            type = it.value().trimmed().toLower();
    }
    if (!type.isEmpty() && !type.startsWith(QLatin1String("text/plain")))
        return {};
    QString line;
    line.reserve(std::min(body.size(), reasonLimit + 1));
    for (const QChar c : body) {
        // Stops one character past the limit, which is enough for the test below to see that the
        // text is too long, without walking the rest of the body.
        if (line.size() > reasonLimit)
            break;
        // Format characters include invisible direction marks, which could reorder the text of a
        // message on screen.
        const bool blank
            = c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (!blank)
            line.append(c);
        else if (!line.isEmpty() && !line.endsWith(u' '))
            line.append(u' ');
    }
    line = line.trimmed();
    // 301 characters become at most 299 plus the ellipsis, so the result stays within 300.
    if (line.size() > reasonLimit)
        line = line.left(reasonLimit - 1).trimmed() + QChar(0x2026);
    return line;
}

} // namespace

// Lives behind a shared pointer so that a library learned through one copy of the client serves
// the others. The mutex guards the name, as copies may run on different threads.
struct CalibreClient::SharedState
{
    QMutex mutex;
    // The server's own default library, read with the library information.
    std::optional<QString> learnedDefaultLibrary;
};

// A null transport or cache is replaced by a new one. The shared state is always new here, so two
// clients built separately do not share a learned library even when they are given the same cache.
CalibreClient::CalibreClient(CalibreServer server, std::shared_ptr<HTTPTransport> transport,
                             std::shared_ptr<AuthenticationCache> authentication)
    : m_server(std::move(server)),
      m_transport(transport ? std::move(transport) : std::make_shared<URLSessionTransport>(30.0)),
      m_authentication(authentication ? std::move(authentication) : std::make_shared<AuthenticationCache>()),
      m_shared(std::make_shared<SharedState>())
{
}

QUrl CalibreClient::makeURL(const QString &path, const QList<QueryItem> &queryItems,
                            const std::optional<QString> &libraryID) const
{
    return ClientSupport::makeURL(m_server, ClientSupport::segmentsOf(path), queryItems, libraryID);
}

QString CalibreClient::requestLine(const HTTPRequest &request)
{
    QString line = request.method + u' ' + serverLabel(request.url) + request.url.path(QUrl::FullyEncoded);
    const QString query = request.url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        line += u'?' + query;
    return line;
}

QString CalibreClient::describe(const QString &path) const
{
    QString base = m_server.baseURL.path(QUrl::FullyEncoded);
    // Without this, a base path "/calibre/" followed by "/ajax/library-info" would show a double
    // slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return serverLabel(m_server.baseURL) + base + path;
}

HTTPRequest CalibreClient::authorized(const HTTPRequest &request, quint64 *generation) const
{
    HTTPRequest copy = request;
    // May throw before anything is sent, for example when Basic would travel over plain http to a
    // host that is not local.
    const AuthorizationHeader header = m_authentication->authorizationHeader(copy, m_server);
    if (generation)
        *generation = header.generation;
    if (header.value)
        copy.headers.insert(QStringLiteral("Authorization"), *header.value);
    if (!copy.headers.contains(QStringLiteral("Accept")))
        copy.headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    return copy;
}

HTTPResponse CalibreClient::send(const HTTPRequest &request, std::stop_token stop) const
{
    return sendThrough(request, [&](const HTTPRequest &sent) { return m_transport->send(sent, stop); });
}

// Both the first transmission and the retry run inside this try, so either failure gets the
// request line. Errors of another kind than transport are rethrown untouched and keep their kind
// and status.
HTTPResponse CalibreClient::sendThrough(
    const HTTPRequest &request, const std::function<HTTPResponse(const HTTPRequest &)> &transmit) const
{
    // A failed exchange says which server and request it was.
    try {
        return sendOnce(request, transmit);
    } catch (const TransportError &error) {
        throw error.inRequest(requestLine(request));
    } catch (const CalibreError &error) {
        if (error.kind() != CalibreError::Kind::transport)
            throw;
        throw CalibreError::transport(
            L10n::string(QStringLiteral("%1$@ (%2$@)"), error.text(), requestLine(request)));
    }
}

HTTPResponse CalibreClient::sendOnce(
    const HTTPRequest &request, const std::function<HTTPResponse(const HTTPRequest &)> &transmit) const
{
    quint64 generation = 0;
    HTTPResponse response = transmit(authorized(request, &generation));
    // Without credentials a challenge could not be answered, so the reply goes back as it is.
    if ((response.status == 400 || response.status == 401) && m_server.credentials) {
        // Say two requests leave at generation 0. The first reply stores the challenge and moves
        // it to 1; the second reply brings an equal challenge, so changed is false, yet 1 differs
        // from 0 and that request is retried too. The retry starts from the original request, so
        // no old header is carried over, and its reply is final even if it is another 401.
        const bool changed = m_authentication->learnChallenge(response.status, response.headers, request, m_server);
        // A request that went out before another one learned the same first
        // challenge retries with it rather than report refused credentials.
        if (changed || m_authentication->generation() != generation)
            return transmit(authorized(request, nullptr));
    }
    return response;
}

void CalibreClient::validate(const HTTPResponse &response, const HTTPRequest &request) const
{
    if (response.isSuccess())
        return;
    QString text;
    {
        // Bounds how much of an error page is decoded and can end up in a message.
        const QByteArray head = response.body.left(2048);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Naming QString forces the conversion to run here. decode returns a lazy object, and with
        // auto the error check below would come before any decoding.
        const QString decoded = decoder.decode(head);
        if (!decoder.hasError())
            text = decoded.trimmed();
    }
    const QString line = requestLine(request);
    switch (response.status) {
    case 401:
        throw CalibreError::unauthorized(line);
    case 403:
        // The password was accepted; the account may not do this.
        throw CalibreError::forbidden(line, plainReason(response, text));
    case 404:
        throw CalibreError::notFound(line);
    case 405:
        throw CalibreError::methodNotAllowed(line);
    default:
        // Other statuses, such as 400 or 500, show the server's text after the request line; a
        // body that is empty or not valid UTF-8 leaves the line alone.
        throw CalibreError::http(response.status, text.isEmpty() ? line : line + QStringLiteral(" — ") + text);
    }
}

HTTPResponse CalibreClient::exchange(const HTTPRequest &request, std::stop_token stop) const
{
    HTTPResponse response = send(request, stop);
    validate(response, request);
    return response;
}

QJsonObject CalibreClient::getJSONObject(const QString &path, const QList<QueryItem> &queryItems,
                                         const std::optional<QString> &libraryID, std::stop_token stop) const
{
    const HTTPRequest request{QStringLiteral("GET"), makeURL(path, queryItems, libraryID), {}, std::nullopt};
    // Decoding errors name the path without its query, whereas errors from exchange show the full
    // request line.
    return ClientSupport::parseObject(exchange(request, stop).body, describe(path));
}

// Never contacts the server: with no library given or configured, the segment is empty.
// requiredLibrary is the variant that insists on a name.
QString CalibreClient::librarySegment(const std::optional<QString> &libraryID) const
{
    if (libraryID)
        return *libraryID;
    return m_server.defaultLibraryID.value_or(QString());
}

// Tries the argument, then the configured library, then the learned one, and only then asks the
// server, so a network call happens at most once and last.
QString CalibreClient::requiredLibrary(const std::optional<QString> &libraryID, std::stop_token stop) const
{
    if (libraryID)
        return *libraryID;
    if (m_server.defaultLibraryID)
        return *m_server.defaultLibraryID;
    {
        // The lock ends with this block because libraryInfo takes the same mutex; holding it
        // across that call would deadlock.
        QMutexLocker locker(&m_shared->mutex);
        // A server without a default library answers an empty name: never a path segment.
        if (m_shared->learnedDefaultLibrary && !m_shared->learnedDefaultLibrary->isEmpty())
            return *m_shared->learnedDefaultLibrary;
    }
    // Without a chosen library, use the one the server itself serves by default.
    try {
        // An empty default name and a CalibreError both fall through to the throw at the end, so
        // the caller is told that a library is needed rather than why the lookup failed.
        const LibraryInfo info = libraryInfo(stop);
        if (!info.defaultLibrary.isEmpty())
            return info.defaultLibrary;
    } catch (const CalibreError &) {
    }
    throw CalibreError::invalidURL(L10n::string(QStringLiteral("library_id requis pour la position de lecture")));
}

LibraryInfo CalibreClient::libraryInfo(std::stop_token stop) const
{
    const QString path = QStringLiteral("/ajax/library-info");
    const QJsonObject object = getJSONObject(path, {}, std::nullopt, stop);
    const LibraryInfo info
        = ClientSupport::decode(describe(path), [&] { return LibraryInfo::fromJson(object); });
    // Locked only after the reply is decoded, so a slow server does not hold up other copies, and
    // a failed call leaves the earlier name in place.
    QMutexLocker locker(&m_shared->mutex);
    m_shared->learnedDefaultLibrary = info.defaultLibrary;
    return info;
}

ServerFlavor CalibreClient::detectFlavor(std::stop_token stop) const
{
    try {
        // The result is dropped, but the call still stores the default library for later use.
        libraryInfo(stop);
        return ServerFlavor::calibreServer;
    } catch (const CalibreError &error) {
        // Only replies saying that the path or method does not exist lead on to the second probe.
        // Refused credentials or a server error are rethrown, since they say nothing about the
        // kind of server.
        const bool probeOPDS = error.kind() == CalibreError::Kind::notFound
            || error.kind() == CalibreError::Kind::methodNotAllowed
            || (error.kind() == CalibreError::Kind::http && error.status() == 404);
        if (!probeOPDS)
            throw;
    }
    const HTTPRequest request{QStringLiteral("GET"), makeURL(QStringLiteral("/opds")), {}, std::nullopt};
    // Uses send instead of exchange, so an error status here means unknown rather than an
    // exception; a failed transmission still throws.
    const HTTPResponse response = send(request, stop);
    return response.isSuccess() ? ServerFlavor::calibreWeb : ServerFlavor::unknown;
}

} // namespace CalibreKit
