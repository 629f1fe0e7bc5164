#pragma once

#include "LirabelPlatform/intents/VoiceCommand.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <optional>

// The voice commands of the running application on the session bus: one
// object with four methods without arguments, each returning the sentence to
// speak. An answer may wait for what the command started (the sound of a
// resume): the call is then answered later. Only the session bus is ever
// used. Lives on the GUI thread.
class VoiceIntentService : public QObject
{
    Q_OBJECT
public:
    // Carries out a command and hands its answer to the callback, at once or later.
    using Perform = std::function<void(VoiceCommand, std::function<void(const QString &)>)>;

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

    // A service answering each command with perform; nothing is offered yet.
    explicit VoiceIntentService(Perform perform, QObject *parent = nullptr);
    ~VoiceIntentService() override;

    // Offers the object and takes the service name on the given session
    // connection; false when either is refused (another instance holds the name).
    bool registerOn(QDBusConnection connection = QDBusConnection::sessionBus());

    // Called by the adaptor for each incoming call: the reply goes out when the answer is there.
    void perform(VoiceCommand command, const QDBusMessage &call) const;

private:
    Perform m_perform;
    std::optional<QDBusConnection> m_connection;
};
