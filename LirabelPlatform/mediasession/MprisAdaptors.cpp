/*
 * Forwards the player interface's D-Bus calls: property reads go to MprisService, commands to its
 * MediaSession and from there to the current owner. D-Bus counts in microseconds and the session
 * in seconds, so Seek() converts here, while SetPosition() passes its value to the service
 * unconverted, together with the track's path.
 */
#include "LirabelPlatform/mediasession/MprisAdaptors.h"

#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelPlatform/mediasession/MprisService.h"

// Being a child of the service is what lets QtDBus find the adaptor on the registered object.
MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
{
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const { return m_service->playbackStatus(); }
double MprisPlayerAdaptor::rate() const { return m_service->rate(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return m_service->metadata(); }
qlonglong MprisPlayerAdaptor::position() const { return m_service->position(); }
bool MprisPlayerAdaptor::canGoNext() const { return m_service->canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return m_service->canGoPrevious(); }
bool MprisPlayerAdaptor::canPlay() const { return m_service->canPlay(); }
bool MprisPlayerAdaptor::canPause() const { return m_service->canPause(); }
bool MprisPlayerAdaptor::canSeek() const { return m_service->canSeek(); }
bool MprisPlayerAdaptor::canControl() const { return m_service->canControl(); }

void MprisPlayerAdaptor::Next() { m_service->session()->next(); }
void MprisPlayerAdaptor::Previous() { m_service->session()->previous(); }
void MprisPlayerAdaptor::Pause() { m_service->session()->pause(); }
void MprisPlayerAdaptor::PlayPause() { m_service->session()->playPause(); }
// MediaSessionCommands has no stop, so this acts as Pause().
void MprisPlayerAdaptor::Stop() { m_service->session()->pause(); }
void MprisPlayerAdaptor::Play() { m_service->session()->play(); }

void MprisPlayerAdaptor::Seek(qlonglong offsetMicroseconds)
{
    // An offset of -2500000 becomes -2.5, a step backwards; dividing as double keeps the fraction.
    m_service->session()->skip(double(offsetMicroseconds) / 1e6);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong positionMicroseconds)
{
    m_service->setPosition(trackId.path(), positionMicroseconds);
}
