#pragma once

#include <QDBusAbstractAdaptor>

class VoiceIntentService;

// The D-Bus face of the voice commands: four methods, no arguments, one text answered.
class VoiceIntentAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lirabel.Lirabel.VoiceIntents")
public:
    explicit VoiceIntentAdaptor(VoiceIntentService *service);

public slots:
    QString Resume();
    QString Pause();
    QString Next();
    QString Previous();

private:
    VoiceIntentService *m_service;
};
