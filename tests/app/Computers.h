#pragma once

#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/HTTPTransport.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/ThisComputer.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What the journeys between computers share: computers of their own, each
// with its home, its name on the server, its clock and its network.

// The network between one computer and the server: while it is down, every
// exchange fails as an unplugged cable makes it fail.
class CuttableTransport : public CalibreKit::HTTPTransport
{
public:
    explicit CuttableTransport(std::shared_ptr<std::atomic<bool>> down)
        : m_down(std::move(down))
    {
    }
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        if (*m_down)
            throw CalibreKit::TransportError(CalibreKit::TransportError::Code::cannotConnectToHost);
        return m_real.send(request, stop);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_down;
    CalibreKit::URLSessionTransport m_real { 30.0 };
};

// One computer: its own home (settings, positions, downloads), its name on
// the server, a wall clock that may be off by skewSeconds, and a network of
// its own. The standard folders are its own once it is entered.
struct Computer {
    explicit Computer(QString computerName, qint64 skew = 0)
        : name(std::move(computerName))
        , skewSeconds(skew)
    {
    }

    QString name;
    qint64 skewSeconds = 0;
    QTemporaryDir folder;
    std::shared_ptr<std::atomic<bool>> offline = std::make_shared<std::atomic<bool>>(false);

    void enter() const
    {
        const QDir root(folder.path());
        QDir().mkpath(root.filePath("home"));
        qputenv("HOME", root.filePath("home").toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
    }

    QString defaultsFile() const { return QDir(folder.path()).filePath("defaults.ini"); }

    ThisComputer identity() const
    {
        ThisComputer computer;
        computer.deviceName = name;
        const qint64 skew = skewSeconds;
        computer.clocks.wall = [skew] { return QDateTime::currentDateTimeUtc().addSecs(skew); };
        return computer;
    }

    std::function<std::shared_ptr<CalibreKit::HTTPTransport>()> transport() const
    {
        return [down = offline] { return std::make_shared<CuttableTransport>(down); };
    }
};

// Leaves the server no place of the book in library: calibre keeps one record
// per device and never drops one, so each is emptied. False when the server
// does not answer.
inline bool forgetServerPlaces(const CalibreKit::CalibreClient &client, qint64 bookID, const QString &format,
    const std::optional<QString> &library = std::nullopt)
{
    try {
        for (const CalibreKit::ReadingPosition &record : client.readingPositions(bookID, format, library)) {
            CalibreKit::ReadingPosition erase;
            erase.device = record.device;
            erase.cfi = QString();
            erase.posFrac = 0;
            client.setReadingPosition(bookID, format, erase, library);
        }
        return true;
    } catch (...) {
        return false;
    }
}
