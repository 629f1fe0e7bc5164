/*
 * Joins one reader screen to the shared driving mode. A start request prepares the queue, opens
 * the car screen if none is up and then starts playing. The route monitor's signals and the
 * opening and closing of the car screen all lead to updateOffer, which decides anew whether the
 * banner shows. Voice commands are resolved at the moment they arrive, so handlers installed once
 * follow whatever is playing, and they are cleared when the reader goes.
 */
#include "LirabelUI/reader/widgets/ReaderDriving.h"

#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/driving/DrivingIntentHandlers.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/DrivingRouteMonitor.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingOfferBanner.h"
#include "LirabelUI/narration/PlayerIntentHandlers.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"

#include <QVBoxLayout>
#include <QWidget>

ReaderDriving::ReaderDriving(DrivingMode *mode, AppSettings *settings,
    std::shared_ptr<OnDeviceTranslator> translator, std::function<void()> startDriving, QWidget *screen)
    : QObject(screen)
    , m_mode(mode)
    , m_settings(settings)
    , m_translator(std::move(translator))
    , m_startDriving(std::move(startDriving))
    , m_screen(screen)
    , m_inset(new QWidget(screen))
    , m_insetLayout(new QVBoxLayout(m_inset))
{
    // The designated car is read from the settings each time it is asked.
    QPointer<AppSettings> stored = settings;
    // The lambda holds a guarded pointer, so once the settings are destroyed it answers that no
    // car is designated.
    m_monitor = new DrivingRouteMonitor(
        [stored]() -> std::optional<QString> { return stored ? stored->carDeviceName() : std::nullopt; },
        this);
    m_insetLayout->setContentsMargins(12, 8, 12, 0);
    m_inset->hide();
    connect(m_monitor, &DrivingRouteMonitor::triggerChanged, this, &ReaderDriving::updateOffer);
    connect(
        m_monitor, &DrivingRouteMonitor::hasOfferedForCurrentRouteChanged, this, &ReaderDriving::updateOffer);
}

ReaderDriving::~ReaderDriving()
{
    // Covers a reader destroyed without disappeared() having been called.
    LirabelIntentBridge::shared().clear(this);
}

DrivingMode *ReaderDriving::mode() const
{
    return m_mode;
}

DrivingOfferBanner *ReaderDriving::offerBanner() const
{
    return m_banner;
}

DrivingModeView *ReaderDriving::carScreen() const
{
    return m_carScreen;
}

bool ReaderDriving::start(const LibraryBook &book,
    const std::optional<PDFReaderView::NarrationSource> &source, const std::optional<QString> &language)
{
    if (!m_mode)
        return false;
    DrivingItem::SegmentProvider provider;
    if (source) {
        // The source is copied into the provider, which can therefore be called after start has
        // returned. Passing no page means the page on screen at the time of that call.
        provider = [source = *source] { return source(std::nullopt, PDFNarrationSource::listeningLimit); };
    }
    m_mode->prepare(book, provider, language, false);
    // Readiness is read after prepare, so it counts the new queue. With 0 items the method leaves
    // before any window is made or signal sent.
    if (m_mode->readiness().itemCount < 1)
        return false;
    // A start while the car screen is up keeps that window: the queue is prepared again and
    // playing starts, without a second dialog or signal.
    if (!m_carScreen) {
        auto *view = new DrivingModeView(m_mode, m_translator, {}, m_screen);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowModality(Qt::WindowModal);
        m_carScreen = view;
        // finished comes once, whether the user left with "Quitter" or Escape.
        connect(view, &QDialog::finished, this, [this] {
            // Cleared by hand because the closed dialog is deleted later: updateOffer below would
            // otherwise still see a car screen and hold the offer back.
            m_carScreen = nullptr;
            emit carScreenShownChanged(false);
            updateOffer();
        });
        view->open();
        emit carScreenShownChanged(true);
        updateOffer();
    }
    m_mode->start();
    return true;
}

void ReaderDriving::setListening(std::function<NarrationPlayer *()> player, const QString &title)
{
    m_listeningPlayer = std::move(player);
    m_title = title;
}

VoiceIntentHandlers ReaderDriving::intentTarget()
{
    using Outcome = VoiceIntentHandlers::Outcome;
    // Car mode is tested first, so it takes the commands even when the reader also has a listening
    // player.
    if (m_carScreen && m_mode)
        return drivingIntentHandlers(m_mode);
    if (NarrationPlayer *player = m_listeningPlayer ? m_listeningPlayer() : nullptr)
        return playerIntentHandlers(player, m_title);
    // Nothing plays. Car mode left, the book is heard again only with its car
    // screen: never a voice with no window that shows it or stops it.
    VoiceIntentHandlers idle;
    idle.resume = [this] {
        if (m_startDriving)
            m_startDriving();
        // The callback returns nothing, so success is judged by whether a car screen now exists.
        return m_carScreen ? Outcome::done : Outcome::nothingLoaded;
    };
    idle.pause = [] { return Outcome::nothingLoaded; };
    idle.next = idle.pause;
    idle.previous = idle.pause;
    return idle;
}

void ReaderDriving::installIntentHandlers()
{
    if (!m_mode)
        return;
    using Outcome = VoiceIntentHandlers::Outcome;
    // Each command looks at what plays when it comes.
    const QPointer<ReaderDriving> self(this);
    // Once the reader is destroyed this gives empty handlers, and the wrappers below then use
    // their fallback answers.
    const auto target = [self] { return self ? self->intentTarget() : VoiceIntentHandlers {}; };
    // Wraps one command, chosen by member pointer. An operation the current target leaves unset
    // reports nothingLoaded instead of calling an empty function, which would throw.
    const auto act = [target](std::function<Outcome()> VoiceIntentHandlers::*operation) {
        return [target, operation] {
            const VoiceIntentHandlers handlers = target();
            return handlers.*operation ? (handlers.*operation)() : Outcome::nothingLoaded;
        };
    };
    // The same for questions, with a fallback for each. The idle target sets none of them, so
    // isListening answers false and the title is empty.
    const auto ask = [target](auto VoiceIntentHandlers::*question, auto otherwise) {
        return [target, question, otherwise] {
            const VoiceIntentHandlers handlers = target();
            return handlers.*question ? (handlers.*question)() : otherwise;
        };
    };
    VoiceIntentHandlers handlers;
    handlers.resume = act(&VoiceIntentHandlers::resume);
    handlers.pause = act(&VoiceIntentHandlers::pause);
    handlers.next = act(&VoiceIntentHandlers::next);
    handlers.previous = act(&VoiceIntentHandlers::previous);
    handlers.isListening = ask(&VoiceIntentHandlers::isListening, false);
    handlers.isSounding = ask(&VoiceIntentHandlers::isSounding, false);
    handlers.nowPlayingTitle = ask(&VoiceIntentHandlers::nowPlayingTitle, std::optional<QString>());
    handlers.failure = ask(&VoiceIntentHandlers::failure, std::optional<QString>());
    LirabelIntentBridge::shared().install(this, handlers);
}

void ReaderDriving::disappeared()
{
    m_monitor->stop();
    LirabelIntentBridge::shared().clear(this);
    if (m_carScreen)
        m_carScreen->close();
}

void ReaderDriving::acceptOffer()
{
    // Marked before starting, so the offer stays down for this route even if there turns out to be
    // nothing to play.
    m_monitor->markOffered();
    if (m_startDriving)
        m_startDriving();
}

void ReaderDriving::designateCarDevice()
{
    // The name is stored only when the current route has one; car mode is started either way.
    if (m_settings && m_monitor->trigger().name)
        m_settings->setCarDeviceName(m_monitor->trigger().name);
    m_monitor->markOffered();
    if (m_startDriving)
        m_startDriving();
}

void ReaderDriving::dismissOffer()
{
    m_monitor->markOffered();
}

void ReaderDriving::updateOffer()
{
    const DrivingTrigger trigger = m_monitor->trigger();
    const bool shows = m_mode && trigger.kind == DrivingTrigger::Case::otherBluetooth && trigger.name
        && !m_monitor->hasOfferedForCurrentRoute() && !m_carScreen;
    // The banner is rebuilt on each update, so its device name and readiness are current. Deletion
    // is deferred because this can run from within the banner's own action, when marking the route
    // as offered signals back here.
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (shows) {
        m_banner = new DrivingOfferBanner(
            *trigger.name, m_mode->readiness(), [this] { acceptOffer(); }, [this] { designateCarDevice(); },
            [this] { dismissOffer(); }, m_inset);
        m_insetLayout->addWidget(m_banner);
    }
    m_inset->setVisible(shows);
}
