#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// One Lirabel per session: the running instance answers on the session bus,
// and a second start hands its files to it instead of opening a window.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.lirabel.Instance")

public:
    static QString serviceName();
    static QString objectPath();

    // The files and folders named on a command line (program name first),
    // made absolute; options ("-…") are skipped.
    static QStringList openedPaths(const QStringList &arguments);

    // Asks the running instance to open paths; nothing when none runs.
    static std::optional<QDBusPendingCall> handOver(
        const QStringList &paths, const QDBusConnection &bus = QDBusConnection::sessionBus());

    // Files handed over are given to open on the GUI thread.
    explicit SingleInstance(std::function<void(const QStringList &)> open, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the instance name on bus; false when the bus refuses or another instance has it.
    bool registerOn(const QDBusConnection &bus = QDBusConnection::sessionBus());

public slots:
    // Called over the bus by a second start ("lirabel FILE…" or the desktop).
    Q_SCRIPTABLE void Open(const QStringList &paths);

private:
    std::function<void(const QStringList &)> m_open;
    std::optional<QDBusConnection> m_bus;
};
