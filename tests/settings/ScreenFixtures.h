#pragma once

#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

// The settings, the connection store and the real calibre-server instances
// (no authentication, Digest) that the screens' tests work with.
struct ScreenFixture {
    TestEnvironment env;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(env.path("defaults.ini"), QSettings::IniFormat));
    ConnectionStore connection { settings.get(),
        [] { return std::make_shared<CalibreKit::URLSessionTransport>(30.0); } };

    // The fixture's description written by tests/fixtures/calibre.
    static std::optional<QJsonObject> servers()
    {
        QFile file(qEnvironmentVariable("LIRABEL_CALIBRE_SERVERS"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isObject() ? std::optional(document.object()) : std::nullopt;
    }
    static QString serverURL(const QJsonObject &servers, const QString &mode)
    {
        return servers.value("servers").toObject().value(mode).toObject().value("url").toString();
    }

    // Waits for the attempt that the screen started to end.
    bool waitForAttempt(QSignalSpy &finished) { return finished.count() > 0 || finished.wait(60000); }
};

// A unique account name per test, so the shared test keyring never leaks
// one test's password into another.
inline QString uniqueUser(const char *base)
{
    return QString::fromLatin1(base) + QString::number(QDateTime::currentMSecsSinceEpoch());
}
