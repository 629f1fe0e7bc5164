#pragma once

#include "LirabelUI/library/widgets/AudiobookCarMode.h"
#include "LirabelUI/library/widgets/AudiobookIntentRouting.h"

#include <QPointer>

#include <memory>

class DrivingMode;
class OnDeviceTranslator;

// The audiobook screen's car mode over the application's one driving mode:
// the audiobook's chapters go into the driving queue after the book's
// digests, and the dark car screen shows over the player.
class DrivingAudiobookCarMode : public AudiobookCarMode
{
public:
    // translator answers the car screen's translation requests while it shows.
    DrivingAudiobookCarMode(DrivingMode *mode, std::shared_ptr<OnDeviceTranslator> translator);

    void setRate(double rate) override;
    void buildQueue(const LibraryBook &book, std::function<QList<NarrationSegment>()> segments) override;
    int itemCount() const override;
    void start() override;
    void present(QWidget *parent, std::function<void()> closed) override;
    VoiceIntentHandlers intentHandlers() override;

private:
    QPointer<DrivingMode> m_mode;
    std::shared_ptr<OnDeviceTranslator> m_translator;
};

// Routes the audiobook screen's voice-shortcut handlers into the shared
// intent bridge under owner, and clears only what owner installed.
AudiobookIntentRouting audiobookIntentRouting(const void *owner);
