/*
 * Runs one exchange with a model server and turns its failures into LLMError values. exchange() is
 * the full path: sendLLMRequest() obtains the reply, validateLLMStatus() rejects a bad status, and
 * only then is the model noted as reached. The caller's cancellation and the time limit both act
 * on one stop source, whose token is all the transport sees, so the handlers must work out
 * afterwards which of the two ended the exchange.
 */
#include "LanguageModel/LLMTransport.h"

#include "CalibreKit/AuthenticationCache.h"
#include "CalibreKit/TransportError.h"
#include "LanguageModel/LLMError.h"
#include "LanguageModel/ReachedModels.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace LanguageModel::LLMTransport {

namespace {

// Stops an exchange when its whole time is up. The transport's own limit
// only notices silence, so a server that trickles bytes is cut here.
class ExchangeDeadline
{
public:
    ExchangeDeadline(double seconds, std::stop_source exchange)
        : m_thread([this, seconds, exchange](std::stop_token finished) mutable {
            // A limit that is not finite becomes 1.0e6 seconds and a negative one 0. Without the
            // bounds, converting a huge value to clock ticks could overflow.
            const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1.0e6) : 1.0e6;
            const auto until = std::chrono::steady_clock::now()
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(bounded));
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate stays false, so spurious wake-ups do not end the wait. It ends at the
            // limit, or when the jthread's destructor requests a stop, which spares a quick
            // exchange from waiting out its limit.
            wake.wait_until(lock, finished, until, [] { return false; });
            if (finished.stop_requested())
                return;
            // Set before the stop request, so whoever sees the resulting cancellation already
            // reads expired() as true.
            m_expired = true;
            exchange.request_stop();
        })
    {
    }

    bool expired() const { return m_expired; }

private:
    // Declared before the thread that writes it: it is ready when the thread starts, and outlives
    // it because the thread is joined first.
    std::atomic<bool> m_expired { false };
    std::jthread m_thread;
};

qint64 wholeSeconds(double seconds)
{
    // Converting a double that is not finite, or is out of range, to an integer is undefined.
    // Fractions are dropped: 2.9 gives 2.
    if (!std::isfinite(seconds))
        return 0;
    return qint64(std::clamp(seconds, -1.0e15, 1.0e15));
}

} // namespace

bool isLocalNetworkHost(const QUrl &url)
{
    const QString host = url.host();
    return !host.isEmpty() && CalibreKit::isLocalHost(host);
}

QString endpointText(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}

void ensureKeyMayTravel(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 || isLocalNetworkHost(url))
        return;
    throw LLMError::insecureKey(url.host());
}

CalibreKit::HTTPResponse sendLLMRequest(const CalibreKit::HTTPRequest &request,
    CalibreKit::HTTPTransport &transport, const QString &model, double timeout, std::stop_token stop)
{
    std::stop_source exchange;
    // If stop was already requested, the callback runs here at once and the exchange starts out
    // cancelled.
    std::stop_callback forwardCancel(stop, [&exchange] { exchange.request_stop(); });
    const QString endpoint = endpointText(request.url);
    try {
        ExchangeDeadline deadline(timeout, exchange);
        try {
            return transport.send(request, exchange.get_token());
        } catch (const OperationCancelled &) {
            // When the caller cancelled too, the cancellation wins and is passed on unchanged.
            if (deadline.expired() && !stop.stop_requested())
                throw LLMError::timedOut(endpoint, model, wholeSeconds(timeout));
            throw;
        }
    } catch (const CalibreKit::TransportError &error) {
        using Code = CalibreKit::TransportError::Code;
        switch (error.code()) {
        case Code::timedOut:
            // The transport's own silence limit gives the same error as the whole-exchange
            // deadline.
            throw LLMError::timedOut(endpoint, model, wholeSeconds(timeout));
        case Code::cannotConnectToHost:
        case Code::cannotFindHost:
        case Code::networkConnectionLost:
            throw LLMError::transport(L10n::string(
                QStringLiteral("%1$@ injoignable — %2$@"), endpoint, error.localizedDescription()));
        default:
            throw LLMError::transport(endpoint + QStringLiteral(" — ") + error.localizedDescription());
        }
    }
}

CalibreKit::HTTPRequest jsonPost(const QUrl &url, const QByteArray &body)
{
    CalibreKit::HTTPRequest request;
    request.method = QStringLiteral("POST");
    request.url = url;
    request.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.body = body;
    request.maxResponseBytes = maxAnswerBytes;
    return request;
}

QByteArray exchange(const CalibreKit::HTTPRequest &request, CalibreKit::HTTPTransport &transport,
    const QString &model, double timeout, std::stop_token stop)
{
    const CalibreKit::HTTPResponse response
        = sendLLMRequest(request, transport, model, timeout, std::move(stop));
    validateLLMStatus(response.status, response.body);
    ReachedModels::note(request.url, model);
    return response.body;
}

QString errorText(const QByteArray &body)
{
    qsizetype cut = std::min(body.size(), errorTextBytes);
    // Back off to the start of a character the limit would split.
    if (cut < body.size()) {
        // UTF-8 continuation bytes look like 10xxxxxx. If a two-byte character starts at byte
        // 2047, the byte at 2048 is a continuation, so cut drops to 2047 and the whole character
        // is left out.
        while (cut > 0 && (uchar(body.at(cut)) & 0xC0) == 0x80)
            --cut;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(body.constData(), cut));
    return decoder.hasError() ? QString() : text;
}

void validateLLMStatus(int status, const QByteArray &body)
{
    if (status >= 200 && status <= 299)
        return;
    const QString text = errorText(body);
    switch (status) {
    case 400:
        // Only the kept start of the body is searched. If it is not valid UTF-8, text is empty and
        // the plain HTTP error below is thrown.
        if (text.toLower().contains(QLatin1String("context")))
            throw LLMError::contextTooLong();
        throw LLMError::http(status, text);
    case 401:
    case 403:
        throw LLMError::unauthorized();
    case 429:
        throw LLMError::rateLimited();
    default:
        throw LLMError::http(status, text);
    }
}

} // namespace LanguageModel::LLMTransport
