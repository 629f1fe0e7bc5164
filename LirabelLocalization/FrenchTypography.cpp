#include "LirabelLocalization/FrenchTypography.h"

namespace FrenchTypography {
namespace {

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x00A0) || c == QChar(0x202F)
        || c == QChar(0x2009);
}

bool isHighPunctuation(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('?') || c == QLatin1Char('!')
        || c == QChar(0x00BB);
}

// What may follow a mark that ends a clause: a space, the end, or more
// punctuation ("?!", "…» ", "?)").
bool endsClause(const QString &text, qsizetype next)
{
    if (next >= text.size())
        return true;
    const QChar c = text.at(next);
    return c.isSpace() || isHighPunctuation(c) || QStringLiteral(")].,…\"'").contains(c);
}

// Whether a mark glued to what precedes it takes a space: never at a line's
// start nor after an opening bracket or another high mark ("?!"); a colon
// only when it ends a clause, so "http://" and "10:30" stay as they are.
bool wantsSpaceWhenGlued(const QString &text, qsizetype at, QChar previous)
{
    if (previous.isSpace() || isHighPunctuation(previous) || QStringLiteral("([«/").contains(previous))
        return false;
    const QChar mark = text.at(at);
    if (mark == QChar(0x00BB))
        return true;
    return endsClause(text, at + 1);
}

} // namespace

QString apply(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (isHighPunctuation(c)) {
            qsizetype spaces = 0;
            while (!out.isEmpty() && isHorizontalSpace(out.back())) {
                out.chop(1);
                ++spaces;
            }
            if (!out.isEmpty() && out.back() != QLatin1Char('\n')
                && (spaces > 0 || wantsSpaceWhenGlued(text, i, out.back())))
                out.append(noBreakSpace);
            out.append(c);
            continue;
        }
        out.append(c);
        if (c == QChar(0x00AB)) {
            qsizetype next = i + 1;
            while (next < n && isHorizontalSpace(text.at(next)))
                ++next;
            if (next < n && text.at(next) != QLatin1Char('\n'))
                out.append(noBreakSpace);
            i = next - 1;
        }
    }
    return out;
}

} // namespace FrenchTypography
