#pragma once

#include "LirabelPlatform/intents/VoiceCommand.h"
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/VoiceIntents.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "tests/app/AppTestSupport.h"

#include <QTest>

#include <optional>

// What the journeys of listening share: the car screen, the media controls'
// state and the voice commands' answers.
namespace AppTestSupport {

// The car screen while it shows; none otherwise.
inline DrivingModeView *carScreen()
{
    return visibleDialog<DrivingModeView>();
}

// Whether the media controls (MPRIS) say something plays.
inline bool mediaPlaying()
{
    const auto info = MediaSession::shared().currentInfo();
    return info && info->playbackRate > 0;
}

// A voice command carried out on what the application's bridge holds, and
// its spoken answer once it has come (it may wait for the sound it started).
inline QString voiceAnswer(VoiceCommand command, int timeout = 30000)
{
    std::optional<QString> answer;
    VoiceIntents::perform(
        command, LirabelIntentBridge::shared(), [&](const QString &text) { answer = text; });
    return QTest::qWaitFor([&] { return answer.has_value(); }, timeout) ? *answer
                                                                        : QStringLiteral("(no answer)");
}

} // namespace AppTestSupport
