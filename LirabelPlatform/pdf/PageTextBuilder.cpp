/*
 * Flattens poppler's word list for a page into a PageText, adding text, box and line id together
 * so the three lists stay equally long. build walks the words in the order poppler gives them and
 * puts separators with empty boxes between them.
 */
#include "LirabelPlatform/pdf/PageTextBuilder.h"

#include <poppler-qt6.h>

#include <QHash>

namespace PageTextBuilder {

namespace {

void append(PageText &result, QChar unit, const QRectF &box, int line)
{
    result.text.append(unit);
    result.boxes.append(box);
    result.lineIds.append(line);
}

// poppler gives one box per character; a character outside the BMP takes two
// code units, which share its box.
void appendWord(PageText &result, const Poppler::TextBox &word, int line)
{
    const QString text = word.text();
    int character = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QRectF box = word.charBoundingBox(character);
        append(result, text.at(i), box.isValid() ? box : word.boundingBox(), line);
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++character;
    }
}

} // namespace

PageText build(const Poppler::Page &page)
{
    PageText result;
    result.pageSize = page.pageSizeF();
    const auto words = page.textList();
    int line = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const Poppler::TextBox &word = *words[i];
        appendWord(result, word, line);
        const bool lastOfLine = word.nextWord() == nullptr;
        // No separator follows the last word, even though it also ends a line.
        if (i + 1 == words.size())
            break;
        if (lastOfLine) {
            // The line feed takes the id of the line it ends, so the id goes up only afterwards.
            append(result, QLatin1Char('\n'), QRectF(), line);
            ++line;
        } else if (word.hasSpaceAfter()) {
            append(result, QLatin1Char(' '), QRectF(), line);
        }
    }
    return result;
}

} // namespace PageTextBuilder
