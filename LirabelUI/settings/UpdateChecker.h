#pragma once

#include "CalibreKit/HTTPTransport.h"
#include "LirabelUI/settings/Appcast.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <stop_token>

// A newer release offered to the user.
struct AvailableUpdate {
    QString version;
    QUrl storeURL;
    bool operator==(const AvailableUpdate &) const = default;
};

// Reads the update feed once per check and offers the release of this
// platform when it is newer than the running version and was not offered
// before. Nothing is downloaded or run: the offer only opens an https page.
// Every failure is silent. Lives on the GUI thread.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    // The feed's address (a build setting).
    static QUrl feedURL();
    // The largest feed body read.
    static constexpr qint64 maximumFeedBytes = 256 * 1024;

    // defaults is not owned and must outlive the checker; without a version
    // the running build's short version is compared ("0" when unknown).
    UpdateChecker(std::shared_ptr<CalibreKit::HTTPTransport> transport, QSettings *defaults,
        std::optional<QString> currentVersion = std::nullopt, QUrl feed = feedURL(),
        QObject *parent = nullptr);
    ~UpdateChecker() override;

    std::optional<AvailableUpdate> available() const { return m_available; }
    QString currentVersion() const { return m_currentVersion; }

    // Fetches the feed off the GUI thread, then considers it; checkFinished()
    // follows in every case. A newer check supersedes one under way.
    void check();
    // Offers the feed's release when it is newer and not yet offered.
    void consider(const Appcast &feed);
    // Remembers the offered version and withdraws the offer.
    void dismiss();

    // A version text fit to be shown, and an address fit to be opened.
    static bool isShowableVersion(const QString &version);
    static bool isOpenableStoreURL(const QUrl &url);

signals:
    void availableChanged();
    void checkFinished();

private:
    void setAvailable(const std::optional<AvailableUpdate> &update);
    void receive(quint64 generation, const std::optional<QByteArray> &body);

    std::shared_ptr<CalibreKit::HTTPTransport> m_transport;
    QSettings *m_defaults;
    QString m_currentVersion;
    QUrl m_feed;
    std::optional<AvailableUpdate> m_available;
    quint64 m_generation = 0;
    std::stop_source m_stop;
};
