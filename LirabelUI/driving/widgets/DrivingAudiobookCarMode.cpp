#include "LirabelUI/driving/widgets/DrivingAudiobookCarMode.h"

#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/narration/NarrationPlayer.h"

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
        if (closed)
            closed();
        return;
    }
    auto *view = new DrivingModeView(m_mode, m_translator, {}, parent);
    view->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes once, whether the user left with "Quitter" or Escape.
    QObject::connect(view, &QDialog::finished, view, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    view->open();
}

bool DrivingAudiobookCarMode::isSpeaking() const
{
    return m_mode && m_mode->player() && m_mode->player()->state().isSpeaking();
}

void DrivingAudiobookCarMode::toggle()
{
    if (m_mode)
        m_mode->togglePlayPause();
}

void DrivingAudiobookCarMode::stop()
{
    if (m_mode)
        m_mode->stop();
}

void DrivingAudiobookCarMode::pause()
{
    if (m_mode)
        m_mode->pause();
}

bool DrivingAudiobookCarMode::hasNext() const
{
    return m_mode && m_mode->hasNext();
}

bool DrivingAudiobookCarMode::canGoBack() const
{
    return m_mode && m_mode->canGoBack();
}

void DrivingAudiobookCarMode::skipForward()
{
    if (m_mode)
        m_mode->next();
}

void DrivingAudiobookCarMode::skipBackward()
{
    if (m_mode)
        m_mode->previous();
}

std::optional<QString> DrivingAudiobookCarMode::currentTitle() const
{
    return m_mode ? m_mode->nowPlayingTitle() : std::nullopt;
}

AudiobookIntentRouting audiobookIntentRouting(const void *owner)
{
    return [owner](const std::optional<AudiobookIntentHandlers> &handlers) {
        LirabelIntentBridge &bridge = LirabelIntentBridge::shared();
        if (!handlers) {
            bridge.clear(owner);
            return;
        }
        bridge.install(owner,
            LirabelIntentBridge::Handlers { handlers->resume, handlers->pause, handlers->next,
                handlers->previous, handlers->isListening, handlers->nowPlayingTitle, handlers->hasNext,
                handlers->canGoBack });
    };
}
