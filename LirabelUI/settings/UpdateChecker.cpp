/*
 * Fetches a release feed and turns it into at most one offered update. check() sends the request
 * through runServerCall(), receive() drops superseded replies and decodes the body, consider()
 * filters the release and setAvailable() publishes it. dismiss() stores the version so that
 * consider() does not offer it again. Each check takes a new generation number and a new stop
 * source, which tie a reply to the check that asked for it.
 */
#include "LirabelUI/settings/UpdateChecker.h"

#include "LirabelUI/library/ServerCall.h"
#include "LirabelUI/settings/Feedback.h"
#include "LirabelUI/settings/VersionNumber.h"

#include <QRegularExpression>

namespace {
const QString lastPromptedVersionKey = QStringLiteral("lirabel.update.lastPromptedVersion");

bool isHttps(const QUrl &url)
{
    // The scheme alone is not enough: an address without a host is refused too.
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}
} // namespace

QUrl UpdateChecker::feedURL()
{
    static const QUrl url(QStringLiteral(LIRABEL_UPDATE_FEED_URL), QUrl::StrictMode);
    return url;
}

UpdateChecker::UpdateChecker(std::shared_ptr<CalibreKit::HTTPTransport> transport, QSettings *defaults,
    std::optional<QString> currentVersion, QUrl feed, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_defaults(defaults)
    , m_feed(std::move(feed))
{
    Q_ASSERT(m_transport && m_defaults);
    // Only a missing argument falls back to the build. An empty text is kept and compares like
    // version 0.
    if (currentVersion) {
        m_currentVersion = *currentVersion;
    } else {
        const QString running = Feedback::buildInfo().shortVersion;
        m_currentVersion = running.isEmpty() ? QStringLiteral("0") : running;
    }
}

UpdateChecker::~UpdateChecker()
{
    m_stop.request_stop();
}

bool UpdateChecker::isShowableVersion(const QString &version)
{
    static const QRegularExpression showable(QStringLiteral("^[0-9A-Za-z.+-]{1,32}$"));
    return showable.match(version).hasMatch();
}

bool UpdateChecker::isOpenableStoreURL(const QUrl &url)
{
    return isHttps(url);
}

void UpdateChecker::check()
{
    // A stop request cannot be withdrawn, so the new call needs a fresh source. The generation
    // covers what stopping cannot: a reply already finished and waiting to be delivered.
    m_stop.request_stop();
    m_stop = std::stop_source();
    const quint64 generation = ++m_generation;
    // The feed is read over https only, redirects included (the transport
    // never follows one down to http), and with the certificate checked.
    if (!isHttps(m_feed)) {
        // Queued, so checkFinished() comes after check() has returned, and is dropped if the
        // checker is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, generation] { receive(generation, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    CalibreKit::HTTPRequest request;
    request.url = m_feed;
    request.headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request.maxResponseBytes = maximumFeedBytes;
    // The worker captures copies of the transport pointer and the request, not this, so it does
    // not depend on the checker's lifetime.
    auto transport = m_transport;
    runServerCall(
        this, m_stop.get_token(),
        [transport, request](std::stop_token stop) -> std::optional<QByteArray> {
            const CalibreKit::HTTPResponse response = transport->send(request, stop);
            if (!response.isSuccess())
                return std::nullopt;
            return response.body;
        },
        [this, generation](ServerCallResult<std::optional<QByteArray>> outcome) {
            receive(generation, outcome.ok() ? outcome.value() : std::nullopt);
        });
}

void UpdateChecker::receive(quint64 generation, const std::optional<QByteArray> &body)
{
    // A superseded reply leaves without a signal, so overlapping checks emit checkFinished() once,
    // for the latest.
    if (generation != m_generation)
        return;
    if (body) {
        if (const auto feed = Appcast::decode(*body))
            consider(*feed);
    }
    emit checkFinished();
}

void UpdateChecker::consider(const Appcast &feed)
{
    const auto release = feed.currentPlatformRelease();
    if (!release)
        return;
    // Only a plain version text is shown and only an https page is opened.
    if (!isShowableVersion(release->version) || !isOpenableStoreURL(release->url))
        return;
    if (!VersionNumber::isNewer(release->version, m_currentVersion))
        return;
    // One version is remembered: after 1.4 is dismissed, a feed with 1.5 leads to an offer again.
    const QVariant remembered = m_defaults->value(lastPromptedVersionKey);
    if (remembered.typeId() == QMetaType::QString && remembered.toString() == release->version)
        return;
    setAvailable(AvailableUpdate { release->version, release->url });
}

void UpdateChecker::dismiss()
{
    if (m_available) {
        // Stored first, because the version is read from the offer that is cleared below.
        m_defaults->setValue(lastPromptedVersionKey, m_available->version);
        m_defaults->sync();
    }
    setAvailable(std::nullopt);
}

void UpdateChecker::setAvailable(const std::optional<AvailableUpdate> &update)
{
    if (m_available == update)
        return;
    m_available = update;
    emit availableChanged();
}
