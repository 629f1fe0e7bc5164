#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>

class VoiceIntentService;

// The D-Bus face of the voice commands: four methods, no arguments, one text
// answered (the reply may come later than the call's return).
class VoiceIntentAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lirabel.Lirabel.VoiceIntents")
public:
    explicit VoiceIntentAdaptor(VoiceIntentService *service);

public slots:
    QString Resume(const QDBusMessage &call);
    QString Pause(const QDBusMessage &call);
    QString Next(const QDBusMessage &call);
    QString Previous(const QDBusMessage &call);

private:
    VoiceIntentService *m_service;
};
