#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A calibre-server of a journey's own, with the fixture's libraries and
// accounts, that the journey takes away and brings back on the same address
// while Lirabel runs, as a server that goes down for a while does. Started
// and stopped by the suites' fixture script (LIRABEL_CALIBRE_FIXTURE, run by
// LIRABEL_PYTHON); torn down when it goes, whatever the journey's outcome.
class ServerThatGoesAway
{
public:
    ServerThatGoesAway() = default;
    ServerThatGoesAway(const ServerThatGoesAway &) = delete;
    ServerThatGoesAway &operator=(const ServerThatGoesAway &) = delete;
    ~ServerThatGoesAway()
    {
        if (m_setUp)
            (void)run(QStringLiteral("teardown"));
    }

    // Starts the server with the libraries and accounts of the fixture (Basic
    // authentication), a copy of those the suites' servers were made from
    // when they run (LIRABEL_CALIBRE_SERVERS), else built anew; false when it
    // does not answer. With a clock file, the server tells the time it holds
    // (calibre_fixture.py --clock).
    [[nodiscard]] bool setUp(const QString &clockFile = {})
    {
        QStringList options { QStringLiteral("--modes"), QStringLiteral("basic") };
        if (!clockFile.isEmpty())
            options << QStringLiteral("--clock") << clockFile;
        const QString suites = qEnvironmentVariable("LIRABEL_CALIBRE_SERVERS");
        if (!suites.isEmpty())
            options << QStringLiteral("--copy-from") << QFileInfo(suites).absolutePath();
        m_setUp = run(QStringLiteral("setup"), options);
        return m_setUp && !url().isEmpty();
    }
    // The server goes away: nothing answers on its address any more. At
    // once: killed, as a server that loses its power.
    [[nodiscard]] bool stop(bool atOnce = false)
    {
        return run(
            QStringLiteral("stop"), atOnce ? QStringList { QStringLiteral("--at-once") } : QStringList {});
    }
    // The server is back on the same address, answering.
    [[nodiscard]] bool start() { return run(QStringLiteral("start")); }

    // What the fixture wrote of it: the address, the accounts.
    QJsonObject description() const
    {
        QFile file(QDir(m_state.path()).filePath(QStringLiteral("servers.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QString url() const
    {
        return description().value("servers").toObject().value("basic").toObject().value("url").toString();
    }

private:
    bool run(const QString &command, const QStringList &options = {}) const
    {
        const QString script = qEnvironmentVariable("LIRABEL_CALIBRE_FIXTURE");
        const QString python = qEnvironmentVariable("LIRABEL_PYTHON", QStringLiteral("python3"));
        if (script.isEmpty() || !m_state.isValid())
            return false;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(python, QStringList { script, command, m_state.path() } + options);
        // Building the libraries takes a minute or two on a busy machine;
        // the application meanwhile goes on with its events.
        if (!process.waitForStarted()
            || !QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 300000))
            return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_state;
    bool m_setUp = false;
};
