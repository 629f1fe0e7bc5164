#pragma once

#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLSessionTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

// The calibre-server instances that the CalibreServers test fixture started
// (tests/fixtures/calibre/calibre_fixture.py), one per authentication mode.
struct RealServers
{
    QJsonObject document;

    // The fixture's description, or none when the tests run without it.
    static std::optional<RealServers> load()
    {
        QFile file(qEnvironmentVariable("LIRABEL_CALIBRE_SERVERS"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject())
            return std::nullopt;
        return RealServers{document.object()};
    }

    QUrl url(const QString &mode) const
    {
        return QUrl(document.value("servers").toObject().value(mode).toObject().value("url").toString());
    }

    CalibreKit::CalibreServer::Credentials credentials() const
    {
        return {document.value("user").toString(), document.value("password").toString()};
    }

    // The account that may read the libraries but change nothing.
    CalibreKit::CalibreServer::Credentials readOnlyCredentials() const
    {
        return { document.value("readonly_user").toString(), document.value("readonly_password").toString() };
    }

    // A client for the server of mode; credentials only for the auth modes.
    CalibreKit::CalibreClient client(const QString &mode, std::shared_ptr<CalibreKit::HTTPTransport> transport = {},
                                     std::optional<QString> password = {}) const
    {
        CalibreKit::CalibreServer server{url(mode), std::nullopt, std::nullopt};
        if (mode != u"none") {
            auto account = credentials();
            if (password)
                account.password = *password;
            server.credentials = account;
        }
        if (!transport)
            transport = std::make_shared<CalibreKit::URLSessionTransport>(30.0);
        CalibreKit::CalibreClient client(server, transport);
        // A conversion of the fixture's small books ends within a second or
        // two: its state is asked for often, so a test waits little past its end.
        client.setConversionPolling({std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
        return client;
    }
};

#define REQUIRE_REAL_SERVERS(servers)                                                              \
    const auto servers = RealServers::load();                                                      \
    if (!servers)                                                                                  \
        QSKIP("calibre-server fixture not running (run through ctest)");
