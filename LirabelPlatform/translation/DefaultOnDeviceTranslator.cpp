/*
 * Looks for the apertium command once per call; a translator already handed out stays the same
 * kind if that changes later.
 */
#include "LirabelPlatform/translation/DefaultOnDeviceTranslator.h"

#include "LirabelPlatform/translation/UnavailableTranslator.h"

std::shared_ptr<OnDeviceTranslator> makeOnDeviceTranslator(ApertiumTranslator::LanguageRecognizer recognizer)
{
    if (ApertiumTranslator::isInstalled())
        return std::make_shared<ApertiumTranslator>(std::move(recognizer));
    return std::make_shared<UnavailableTranslator>();
}
