/*
 * Turns the recogniser's guess into a short code or nothing, and supplies that test to the
 * on-device translator.
 */
#include "LirabelUI/translation/LanguageDetection.h"

#include "LirabelPlatform/translation/DefaultOnDeviceTranslator.h"
#include "LirabelUI/core/ReadingLanguages.h"

namespace {
constexpr double minimumConfidence = 0.6;
}

std::optional<QString> detectedLanguageCode(const QString &text)
{
    const std::optional<QString> code = ReadingLanguages::detectLanguage(text, minimumConfidence);
    if (!code || code->isEmpty())
        return std::nullopt;
    // Drops script and region: "zh-Hans" becomes "zh".
    return code->left(2);
}

std::shared_ptr<OnDeviceTranslator> makeApplicationTranslator()
{
    // The callback returns a plain string, so an unrecognised language becomes an empty one.
    return makeOnDeviceTranslator([](const QString &text) { return detectedLanguageCode(text).value_or(QString()); });
}
