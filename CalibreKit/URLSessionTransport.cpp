/*
 * Runs HTTP exchanges over libcurl and follows redirects itself. Each hop gets fresh libcurl
 * handles and a Reception, which the callbacks fill while a poll loop drives the transfer on the
 * calling thread. A callback that wants to stop sets a flag in the Reception and returns a failure
 * value; the flag later tells which error to throw. The redirect loop then either returns the
 * reply or rewrites the request for the next address, dropping credentials when the origin
 * changes. A destination device receives only a 2xx body, so redirect pages never reach it.
 */
#include "CalibreKit/URLSessionTransport.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLOrigin.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"

#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace CalibreKit {

namespace {

void ensureCurlInitialized()
{
    // A function-local static is initialised once even when several threads send their first
    // request together.
    static const bool initialized = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialized;
}

// What one exchange collects while libcurl runs.
struct Reception
{
    // Zero or less means no limit. It bounds the body held in memory, not one written to
    // destination.
    qint64 limit = 0;
    bool tooLarge = false;
    QByteArray body;
    // Where a successful reply's body goes instead of body, when given.
    CURL *handle = nullptr;
    QIODevice *destination = nullptr;
    // Empty until the first piece of body arrives, then fixed for the rest of the exchange.
    std::optional<bool> streaming;
    bool destinationFailed = false;
    QMap<QString, QString> headers;
    QString lastHeader;
    std::stop_token stop;
    // How long the exchange may go without a byte either way, and when the
    // last one went.
    std::chrono::steady_clock::duration silenceLimit {};
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    // The upload total at the last progress call; a different total means bytes went out.
    curl_off_t sent = 0;
    bool silent = false;

    void heard() { lastActivity = std::chrono::steady_clock::now(); }
    std::chrono::steady_clock::duration silenceLeft() const
    {
        return silenceLimit - (std::chrono::steady_clock::now() - lastActivity);
    }
};

// Stores one piece of body, on the device or in memory. Returning anything but the length received
// makes libcurl end the transfer with a write error, so the reason is flagged before each return
// of 0.
size_t receiveBody(char *data, size_t size, size_t count, void *context)
{
    auto *reception = static_cast<Reception *>(context);
    const size_t length = size * count;
    reception->heard();
    if (reception->destination && !reception->streaming) {
        // The status is known once the body starts: only a success is streamed.
        long status = 0;
        curl_easy_getinfo(reception->handle, CURLINFO_RESPONSE_CODE, &status);
        // An error page, say a 404, goes to body instead, where the size limit applies and the
        // caller can read it.
        reception->streaming = status >= 200 && status <= 299;
    }
    if (reception->streaming.value_or(false)) {
        if (reception->destination->write(data, qint64(length)) != qint64(length)) {
            reception->destinationFailed = true;
            return 0;
        }
        return length;
    }
    // Checked before appending: with a limit of 10 and 8 bytes held, 2 more pass and 3 more are
    // refused.
    if (reception->limit > 0 && reception->body.size() + qint64(length) > reception->limit) {
        reception->tooLarge = true;
        return 0;
    }
    reception->body.append(data, qsizetype(length));
    return length;
}

// Called by libcurl with one complete header line at a time. Names are stored in lower case, which
// the exact lookup of "location" in transfer relies on.
size_t receiveHeader(char *data, size_t size, size_t count, void *context)
{
    auto *reception = static_cast<Reception *>(context);
    const size_t length = size * count;
    reception->heard();
    const QByteArray raw(data, qsizetype(length));
    if (raw.startsWith("HTTP/")) {
        // A new status line (after 100 Continue): only the final reply counts.
        reception->headers.clear();
        reception->lastHeader.clear();
        return length;
    }
    // A line that starts with a blank continues the previous header; it is joined to that value
    // with a single space.
    if ((raw.startsWith(' ') || raw.startsWith('\t')) && !reception->lastHeader.isEmpty()) {
        QString &value = reception->headers[reception->lastHeader];
        value += u' ' + QString::fromLatin1(raw.trimmed());
        return length;
    }
    // The blank line that ends the headers has no colon and is passed over, as is a line with an
    // empty name.
    const qsizetype colon = raw.indexOf(':');
    if (colon <= 0)
        return length;
    const QString name = QString::fromLatin1(raw.left(colon).trimmed()).toLower();
    const QString value = QString::fromUtf8(raw.mid(colon + 1).trimmed());
    // A repeated header is merged into one value: "a" then "b" gives "a, b".
    auto it = reception->headers.find(name);
    if (it == reception->headers.end())
        reception->headers.insert(name, value);
    else
        *it += QStringLiteral(", ") + value;
    reception->lastHeader = name;
    return length;
}

// Silence is timed here rather than with libcurl's low-speed limit, which
// averages over the last five seconds both ways: after a request's body went
// out, a server that never answers was given up on five seconds late.
int checkProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    auto *reception = static_cast<Reception *>(context);
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; throwForCurlCode tells
    // a cancellation from a silence.
    if (reception->stop.stop_requested())
        return 1;
    // Received bytes are noted by the two receive callbacks. Sent bytes have no callback here, so
    // a change in the total stands for them, and a long upload is not taken for silence.
    if (sent != reception->sent) {
        reception->sent = sent;
        reception->heard();
    }
    if (reception->silenceLeft() <= std::chrono::steady_clock::duration::zero()) {
        reception->silent = true;
        return 1;
    }
    return 0;
}

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// Turns a failed transfer into the exception callers see. The Reception flags are read before the
// general switch, because libcurl's code only says that a callback stopped the transfer, not why.
[[noreturn]] void throwForCurlCode(CURLcode code, const Reception &reception)
{
    if (reception.tooLarge)
        throw CalibreError::transport(L10n::string(QStringLiteral("réponse de plus de %1$@ octets"),
                                                   QString::number(reception.limit)));
    // Tested before silence, so a request that was both cancelled and silent counts as cancelled.
    if (code == CURLE_ABORTED_BY_CALLBACK && reception.stop.stop_requested())
        throw OperationCancelled{};
    // Borrows libcurl's timeout text, so both kinds of timeout carry the same detail.
    if (code == CURLE_ABORTED_BY_CALLBACK && reception.silent)
        throw TransportError(TransportError::Code::timedOut,
                             QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
    if (reception.destinationFailed)
        throw TransportError::unwritableDestination();
    const QString detail = QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw TransportError(TransportError::Code::timedOut, detail);
    case CURLE_COULDNT_CONNECT:
        throw TransportError(TransportError::Code::cannotConnectToHost, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw TransportError(TransportError::Code::cannotFindHost, detail);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        throw TransportError(TransportError::Code::networkConnectionLost, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        throw TransportError(TransportError::Code::secureConnectionFailed, detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        throw CalibreError::transport(L10n::string(QStringLiteral("Réponse non HTTP")));
    default:
        throw TransportError(TransportError::Code::other, detail);
    }
}

bool isHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// Walks the whole map because the keys keep the caller's spelling: "content-type" must match
// "Content-Type".
bool hasHeader(const QMap<QString, QString> &headers, const QString &name)
{
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void removeHeader(QMap<QString, QString> &headers, const QString &name)
{
    // Goes on after a match, since spellings that differ only in case are separate keys. erase
    // returns the next entry, so the iterator must not be advanced as well.
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = headers.erase(it);
        else
            ++it;
    }
}

// One request, one reply, no redirect followed; a successful body goes to
// destination when one is given.
HTTPResponse exchangeOnce(const HTTPRequest &request, double timeout, const QString &certificateAuthorities,
                          const std::stop_token &stop, QIODevice *destination)
{
    throwIfCancelled(stop);
    if (!isHttpScheme(request.url))
        throw CalibreError::transport(L10n::string(QStringLiteral("Réponse non HTTP")));
    ensureCurlInitialized();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        throw TransportError(TransportError::Code::other, QStringLiteral("libcurl"));

    // The callbacks get the address of this object, so it has to stay in place until the transfer
    // is over.
    Reception reception;
    reception.limit = request.maxResponseBytes;
    reception.stop = stop;
    reception.handle = easy.get();
    reception.destination = destination;

    // User information in the address is never sent: credentials travel only
    // in answers to challenges.
    const QByteArray url = request.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    CURL *handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Redirects are left to transfer, which checks the target and the credentials at each hop.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authorities = QFile::encodeName(certificateAuthorities);
    // Without a path libcurl keeps its default authorities. With one, the default directory is
    // cleared so that it is not consulted beside the given file.
    if (!authorities.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // Seconds to milliseconds: 2.5 becomes 2500. NaN, infinity, zero and negative values give 30
    // seconds, and anything above a day is cut to 86,400,000 ms, which fits a 32-bit long.
    const long timeoutMs = std::isfinite(timeout) && timeout > 0 ? long(std::min(timeout, 86400.0) * 1000) : 30000L;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // The same span bounds connecting and silence, not the whole exchange: a long download goes on
    // as long as bytes keep coming.
    reception.silenceLimit = std::chrono::milliseconds(timeoutMs);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reception);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &reception);
    // libcurl calls the progress function only when this is 0; otherwise neither cancellation nor
    // silence would be noticed there.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (destination) {
        // Larger reads mean fewer writes of a book file.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 512L * 1024L);
    }

    const QByteArray method = request.method.toUtf8();
    static const char emptyBody[] = "";
    if (request.body) {
        // libcurl does not copy the data given through CURLOPT_POSTFIELDS; the request outlives
        // the transfer, so the pointer stays valid. The size is set explicitly because a body may
        // contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->isEmpty() ? emptyBody : request.body->constData());
        // CURLOPT_POSTFIELDS implies POST; for another method only the word on the request line is
        // replaced.
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // Not done by renaming the method: libcurl would then wait for a body that a HEAD reply
        // does not have.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        // A bodiless write still says Content-Length: 0.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, emptyBody);
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    curl_slist *list = nullptr;
    for (auto it = request.headers.constBegin(); it != request.headers.constEnd(); ++it) {
        // "Name;" is libcurl's notation for a header sent with an empty value; "Name:" would
        // remove the header instead.
        const QByteArray line = it.value().isEmpty() ? (it.key() + u';').toUtf8()
                                                     : (it.key() + QStringLiteral(": ") + it.value()).toUtf8();
        // A line break in a name or value would end the header and start another one.
        if (line.contains('\r') || line.contains('\n'))
            throw CalibreError::invalidURL(L10n::string(QStringLiteral("en-tête invalide : %1$@"), it.key()));
        list = curl_slist_append(list, line.constData());
    }
    // libcurl's own additions that the caller did not ask for.
    list = curl_slist_append(list, "Expect:");
    // With a body libcurl would otherwise announce a form type. The removal is skipped when the
    // caller set a type of its own.
    if (!hasHeader(request.headers, QStringLiteral("Content-Type")))
        list = curl_slist_append(list, "Content-Type:");
    std::unique_ptr<curl_slist, ListDeleter> headerList(list);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());

    curl_multi_add_handle(multi.get(), handle);
    CURLcode result = CURLE_OK;
    {
        CURLM *multiHandle = multi.get();
        // Lets a stop request from another thread end the wait in curl_multi_poll at once;
        // curl_multi_wakeup may be called from any thread. Leaving this block unregisters the
        // callback, before the multi handle is cleaned up.
        std::stop_callback wake(stop, [multiHandle] { curl_multi_wakeup(multiHandle); });
        int running = 1;
        while (running) {
            if (curl_multi_perform(multiHandle, &running) != CURLM_OK)
                break;
            if (!running)
                break;
            // Leaves the transfer unfinished, which is reported as a cancellation below.
            if (stop.stop_requested())
                break;
            // Back in time to see the silence run out.
            const auto silenceLeft = std::chrono::ceil<std::chrono::milliseconds>(reception.silenceLeft()).count();
            curl_multi_poll(multiHandle, nullptr, 0, int(std::clamp<qint64>(silenceLeft, 1, 1000)), nullptr);
        }
        int queued = 0;
        bool finished = false;
        // The transfer's own result comes only through this queue; curl_multi_perform reports the
        // state of the multi handle.
        while (CURLMsg *message = curl_multi_info_read(multiHandle, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        // Detached before either handle is cleaned up, and before any of the exceptions below.
        curl_multi_remove_handle(multiHandle, handle);
        // No result was queued: the loop was left by a stop request or by an error of the multi
        // handle.
        if (!finished) {
            if (stop.stop_requested())
                throw OperationCancelled{};
            throw TransportError(TransportError::Code::other, QStringLiteral("libcurl"));
        }
    }
    if (result != CURLE_OK)
        throwForCurlCode(result, reception);

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0)
        throw CalibreError::transport(L10n::string(QStringLiteral("Réponse non HTTP")));
    return HTTPResponse{int(status), reception.headers, reception.body};
}

// Other 3xx replies, such as 304, are handed back to the caller as they are.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

URLSessionTransport::URLSessionTransport(double timeout, const QString &certificateAuthorities)
    : m_timeout(timeout)
    , m_certificateAuthorities(certificateAuthorities)
{
}

HTTPResponse URLSessionTransport::send(const HTTPRequest &request, std::stop_token stop)
{
    return transfer(request, nullptr, stop);
}

// After a 2xx reply the returned body is empty: its bytes are in destination.
HTTPResponse URLSessionTransport::sendInto(
    const HTTPRequest &request, QIODevice &destination, std::stop_token stop)
{
    return transfer(request, &destination, stop);
}

// Repeats the exchange until a reply is not a redirect to follow. Changes to the working copy of
// the request carry over to later hops, while the caller's request stays untouched.
HTTPResponse URLSessionTransport::transfer(
    const HTTPRequest &request, QIODevice *destination, const std::stop_token &stop)
{
    constexpr int maximumRedirects = 10;
    HTTPRequest current = request;
    for (int hop = 0;; ++hop) {
        HTTPResponse response = exchangeOnce(current, m_timeout, m_certificateAuthorities, stop, destination);
        const auto location = response.headers.constFind(QStringLiteral("location"));
        if (!isRedirect(response.status) || location == response.headers.constEnd())
            return response;
        // Ten redirects are followed, so up to eleven exchanges take place; an eleventh redirect
        // throws.
        if (hop >= maximumRedirects)
            throw TransportError(TransportError::Code::tooManyRedirects);
        const QUrl target = current.url.resolved(QUrl(*location, QUrl::StrictMode));
        // A target that cannot be followed is no error here: the caller gets the redirect reply
        // itself.
        if (!target.isValid() || !isHttpScheme(target))
            return response;
        // Going from http to https is allowed; only the loss of encryption is refused.
        if (current.url.scheme().toLower() == u"https" && target.scheme().toLower() != u"https")
            throw TransportError(TransportError::Code::insecureRedirect);
        // A different port or scheme is enough to change the origin. The headers stay removed even
        // if a later hop returns to the first server.
        if (originOf(target) != originOf(current.url)) {
            // Credentials stay with their origin, whichever header carries them
            // (the Anthropic API's key travels in "x-api-key").
            for (const char *credential : {"Authorization", "Proxy-Authorization", "Cookie", "x-api-key"})
                removeHeader(current.headers, QString::fromLatin1(credential));
        }
        // 303 turns everything but HEAD into GET; 301 and 302 do so for POST only; 307 and 308
        // repeat the method and body unchanged.
        const bool becomesGet = response.status == 303 ? current.method != u"HEAD"
                                                        : (response.status <= 302 && current.method == u"POST");
        if (becomesGet) {
            current.method = QStringLiteral("GET");
            // The body goes with the method, and Content-Type with the body it described.
            current.body.reset();
            removeHeader(current.headers, QStringLiteral("Content-Type"));
        }
        current.url = target;
    }
}

} // namespace CalibreKit
