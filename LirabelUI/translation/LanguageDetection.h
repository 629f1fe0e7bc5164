#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"

#include <QString>

#include <memory>
#include <optional>

// The two-letter language of a text ("en", "fr"; "zh" for either Chinese
// script) when the recogniser is at least 60 % sure; nothing otherwise.
// Synchronous and safe on any thread.
std::optional<QString> detectedLanguageCode(const QString &text);

// The on-device translator of this installation, recognising languages with
// detectedLanguageCode.
std::shared_ptr<OnDeviceTranslator> makeApplicationTranslator();
