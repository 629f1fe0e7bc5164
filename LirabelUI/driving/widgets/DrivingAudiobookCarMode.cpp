/*
 * Lets an audiobook screen drive car mode through a DrivingMode that may be null, in which case
 * the calls here do nothing or return zero. buildQueue prepares the queue, start plays it and
 * present shows the dialog. The routing function at the end connects a screen's handlers to the
 * shared bridge.
 */
#include "LirabelUI/driving/widgets/DrivingAudiobookCarMode.h"

#include "LirabelUI/driving/DrivingIntentHandlers.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"

DrivingAudiobookCarMode::DrivingAudiobookCarMode(
    DrivingMode *mode, std::shared_ptr<OnDeviceTranslator> translator)
    : m_mode(mode)
    , m_translator(std::move(translator))
{
}

void DrivingAudiobookCarMode::setRate(double rate)
{
    if (m_mode)
        m_mode->setRate(rate);
}

void DrivingAudiobookCarMode::buildQueue(
    const LibraryBook &book, std::function<QList<NarrationSegment>()> segments)
{
    // Returns before segments is moved into the callback given to prepare, which calls it to get
    // the ready segments.
    if (!m_mode)
        return;
    // An audiobook is listened to as recorded: no listening language.
    m_mode->prepare(
        book, [segments = std::move(segments)] { return DrivingItem::readySegments(segments()); },
        std::nullopt, true);
}

int DrivingAudiobookCarMode::itemCount() const
{
    return m_mode ? m_mode->readiness().itemCount : 0;
}

void DrivingAudiobookCarMode::start()
{
    if (m_mode)
        m_mode->start();
}

void DrivingAudiobookCarMode::present(QWidget *parent, std::function<void()> closed)
{
    if (!m_mode) {
        // With no mode there is no dialog to close, so closed is called at once and the caller
        // still learns that the presentation is over.
        if (closed)
            closed();
        return;
    }
    auto *view = new DrivingModeView(m_mode, m_translator, {}, parent);
    // open() returns without waiting and no pointer to the view is kept here, so the view deletes
    // itself on closing.
    view->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes once, whether the user left with "Quitter" or Escape.
    QObject::connect(view, &QDialog::finished, view, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    view->open();
}

VoiceIntentHandlers DrivingAudiobookCarMode::intentHandlers()
{
    return drivingIntentHandlers(m_mode);
}

AudiobookIntentRouting audiobookIntentRouting(const void *owner)
{
    // Captures only the address, which serves as an identity and is not dereferenced here.
    // Handlers install them under that owner; nullopt clears them, unless another owner has
    // installed since.
    return [owner](const std::optional<VoiceIntentHandlers> &handlers) {
        LirabelIntentBridge &bridge = LirabelIntentBridge::shared();
        if (!handlers) {
            bridge.clear(owner);
            return;
        }
        bridge.install(owner, *handlers);
    };
}
