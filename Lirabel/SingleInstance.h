#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>

#include <chrono>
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

    // How long a start waits for the running instance to take its files.
    static constexpr std::chrono::milliseconds handOverWait { 25000 };

    // Asks the running instance to open paths, waiting for its answer at
    // most wait; nothing when none runs.
    static std::optional<QDBusPendingCall> handOver(const QStringList &paths,
        const QDBusConnection &bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds wait = handOverWait);
    // The same, waiting for the answer on this thread (no event loop runs
    // meanwhile); false when no instance took them.
    static bool handOverAndWait(
        const QStringList &paths, const QDBusConnection &bus, std::chrono::milliseconds wait);

    // Files handed over are given to open on the GUI thread; without open,
    // they wait for setReceiver().
    explicit SingleInstance(std::function<void(const QStringList &)> open = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the instance name on bus; false when the bus refuses or another instance has it.
    bool registerOn(const QDBusConnection &bus = QDBusConnection::sessionBus());
    // Gives open what was handed over while there was none (the window
    // was being made), then what comes.
    void setReceiver(std::function<void(const QStringList &)> open);

public slots:
    // Called over the bus by a second start ("lirabel FILE…" or the desktop),
    // which waits for the answer until takeBefore (nanoseconds on the
    // system's monotonic clock, the same in every process). Asked later, the
    // start has given up and told its user so: the files are not opened.
    Q_SCRIPTABLE void Open(const QStringList &paths, qint64 takeBefore);

private:
    std::function<void(const QStringList &)> m_open;
    std::optional<QDBusConnection> m_bus;
    // Handed over before there was a receiver: the files, and whether any
    // start asked at all (even without files, the window comes forward).
    QStringList m_waiting;
    bool m_asked = false;
};
