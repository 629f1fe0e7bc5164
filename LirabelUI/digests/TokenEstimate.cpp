#include "LirabelUI/digests/TokenEstimate.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

bool TokenEstimate::isWholeTokenCharacter(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x2FDF) // CJK radicals, Kangxi radicals
        || (c >= 0x3040 && c <= 0x30FF) // hiragana, katakana
        || (c >= 0x3100 && c <= 0x312F) // bopomofo
        || (c >= 0x3130 && c <= 0x318F) // hangul compatibility jamo
        || (c >= 0x31F0 && c <= 0x31FF) // katakana phonetic extensions
        || (c >= 0x3400 && c <= 0x4DBF) // CJK extension A
        || (c >= 0x4E00 && c <= 0x9FFF) // CJK unified ideographs
        || (c >= 0xA960 && c <= 0xA97F) // hangul jamo extended A
        || (c >= 0xAC00 && c <= 0xD7FF) // hangul syllables, jamo extended B
        || (c >= 0xF900 && c <= 0xFAFF) // CJK compatibility ideographs
        || (c >= 0xFF66 && c <= 0xFF9F) // half-width katakana
        || (c >= 0x1100 && c <= 0x11FF) // hangul jamo
        || (c >= 0x20000 && c <= 0x3FFFF); // CJK extensions B and beyond
}

qint64 TokenEstimate::units(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qint64 total = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
        // A cluster's weight is that of its first code point.
        char32_t c = text[start].unicode();
        if (QChar::isHighSurrogate(c) && start + 1 < end)
            c = QChar::surrogateToUcs4(text[start], text[start + 1]);
        total += isWholeTokenCharacter(c) ? unitsPerToken : unitsPerCharacter;
    }
    return total;
}

int TokenEstimate::tokens(QStringView text)
{
    const qint64 whole = units(text) / unitsPerToken;
    return int(std::clamp<qint64>(whole, 1, std::numeric_limits<int>::max()));
}
