#include "LirabelPlatform/language/LanguageRecognizer.h"

#include <cstdio> // the CLD2 header uses FILE without including it

#include <cld2/public/compact_lang_det.h>

#include <algorithm>
#include <climits>

namespace LanguageRecognizer {

double probabilityFromScore(int percent, bool reliable)
{
    const double share = std::clamp(percent, 0, 100) / 100.0;
    return reliable ? share : share / 2.0;
}

std::optional<Hypothesis> dominantLanguage(const QString &text)
{
    // CLD2 wants valid UTF-8; QString's conversion replaces lone surrogates.
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || utf8.size() > INT_MAX)
        return std::nullopt;
    CLD2::Language languages[3] = { CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE };
    int percents[3] = { 0, 0, 0 };
    int textBytes = 0;
    bool reliable = false;
    const CLD2::Language found = CLD2::DetectLanguageSummary(
        utf8.constData(), static_cast<int>(utf8.size()), true, languages, percents, &textBytes, &reliable);
    if (found == CLD2::UNKNOWN_LANGUAGE || found == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    int percent = 0;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == found)
            percent = percents[i];
    }
    // With nothing scored CLD2 still names English, its default: no answer.
    if (percent == 0)
        return std::nullopt;
    return Hypothesis { QString::fromLatin1(CLD2::LanguageCode(found)),
        probabilityFromScore(percent, reliable) };
}

} // namespace LanguageRecognizer
