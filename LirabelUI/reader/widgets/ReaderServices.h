#pragma once

#include "LirabelUI/core/ReadingServices.h"

#include <memory>

class OnDeviceTranslator;
class SleepSignal;
class TranslationCache;

// What the reader screen works with: the application's long-lived services
// (the driving mode among them: the car-mode item is shown only with it) and
// the two translation engines its pane and listening share, and the
// computer's sleep signal its reading clock stops on. Any of them may be
// missing; the reader then leaves out what needs it.
struct ReaderServices : ReadingServices {
    std::shared_ptr<TranslationCache> translationCache;
    std::shared_ptr<OnDeviceTranslator> onDeviceTranslator;
    SleepSignal *sleep = nullptr;
};
