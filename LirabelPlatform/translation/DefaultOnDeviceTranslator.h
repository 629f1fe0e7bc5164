#pragma once

#include "LirabelPlatform/translation/ApertiumTranslator.h"

#include <memory>

// The translator of this installation: Apertium when its command is
// installed, otherwise one that explains what is missing.
std::shared_ptr<OnDeviceTranslator> makeOnDeviceTranslator(ApertiumTranslator::LanguageRecognizer recognizer);
