#pragma once

#include "LirabelPlatform/intents/VoiceIntentHandlers.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class NarrationPlayer;
class DrivingMode;
class DrivingModeView;
class DrivingOfferBanner;
class DrivingRouteMonitor;
class OnDeviceTranslator;
class QVBoxLayout;
class QWidget;

// The reader's car mode over the application's one driving mode: builds the
// queue from the book's digests and text, shows the dark car screen over the
// reader, routes the voice shortcuts to driving mode while the reader is
// open, and offers car mode in a banner when the route monitor says so.
class ReaderDriving : public QObject
{
    Q_OBJECT
public:
    // startDriving is what the banner's accept and designate actions run
    // after marking the route as offered (the reader's own start, which knows
    // the book, its text and its language).
    ReaderDriving(DrivingMode *mode, AppSettings *settings, std::shared_ptr<OnDeviceTranslator> translator,
        std::function<void()> startDriving, QWidget *screen);
    ~ReaderDriving() override;

    DrivingMode *mode() const;
    DrivingRouteMonitor *routeMonitor() const { return m_monitor; }
    // The inset at the top of the reader that holds the offer banner, if any.
    QWidget *offerInset() const { return m_inset; }
    DrivingOfferBanner *offerBanner() const;
    DrivingModeView *carScreen() const;

    // Builds the driving queue for the book (its digests, then its text from
    // the page on screen when a source is given, in language as the book's
    // language); with something to play, shows the car screen and starts.
    // Returns whether the car screen was opened.
    bool start(const LibraryBook &book, const std::optional<PDFReaderView::NarrationSource> &source,
        const std::optional<QString> &language);

    // Where the voice commands find the reader's own listening (none while
    // the reader does not listen), and the book's title they name meanwhile.
    void setListening(std::function<NarrationPlayer *()> player, const QString &title);

    // The voice commands reach, under this reader's token, the car mode while
    // its screen shows, else the reader's own listening; with neither, resume
    // opens car mode and the others find nothing playing.
    void installIntentHandlers();
    // The reader goes: route monitor stopped, this reader's handlers cleared
    // (another screen's stay), car screen closed.
    void disappeared();

    // The banner's actions.
    void acceptOffer();
    void designateCarDevice();
    void dismissOffer();

signals:
    // The car screen opened or closed.
    void carScreenShownChanged(bool shown);

private:
    void updateOffer();
    VoiceIntentHandlers intentTarget();

    QPointer<DrivingMode> m_mode;
    AppSettings *m_settings;
    std::shared_ptr<OnDeviceTranslator> m_translator;
    std::function<void()> m_startDriving;
    std::function<NarrationPlayer *()> m_listeningPlayer;
    QString m_title;
    QWidget *m_screen;
    DrivingRouteMonitor *m_monitor;
    QWidget *m_inset;
    QVBoxLayout *m_insetLayout;
    QPointer<DrivingOfferBanner> m_banner;
    QPointer<DrivingModeView> m_carScreen;
};
