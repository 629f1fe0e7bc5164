/*
 * Rewrites a passage's white space in one pass, copying other characters unchanged and judging
 * each run by its length, its kind and what follows.
 */
#include "LirabelUI/core/PassageText.h"

namespace PassageText {

QString normalized(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString result;
    result.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size();) {
        if (!trimmed[i].isSpace()) {
            result.append(trimmed[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < trimmed.size() && trimmed[end].isSpace())
            ++end;
        const QChar next = trimmed[end]; // a trimmed text never ends in white space
        const bool single = end - i == 1 && trimmed[i] != u'\n' && trimmed[i] != u'\r' && trimmed[i] != u'\t';
        // "mot ." becomes "mot.", but "vaut .5" keeps its space because a digit follows the point.
        const bool closesWord
            = (next == u'.' || next == u',') && (end + 1 == trimmed.size() || trimmed[end + 1].isSpace());
        if (!closesWord)
            result.append(single ? trimmed[i] : QChar(u' '));
        i = end;
    }
    return result;
}

} // namespace PassageText
