/*
 * Turns raw book values into the short texts of the sheet, as pure functions without shared state
 * apart from regular expressions built once. Descriptions go through a fixed chain of decoding,
 * line breaks, tag removal and trimming. Numbers are checked for being finite and in range before
 * any conversion to an integer, and a value that fails yields a shorter or empty text instead of
 * an error.
 */
#include "LirabelUI/library/widgets/BookSheetText.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/widgets/AudiobookTime.h"

#include <QRegularExpression>

#include <cmath>

namespace BookSheetText {

namespace {

// Each pass undoes one level of escaping, because the ampersand is replaced last: "&amp;lt;"
// becomes "&lt;" in the first pass and "<" in the second, and the third changes nothing and ends
// the loop.
QString decodeEntities(QString text)
{
    for (int pass = 0; pass < 6; ++pass) {
        QString next = text;
        next.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        next.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        next.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        next.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
        next.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        next.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (next == text)
            break;
        text = next;
    }
    return text;
}

// A tag of an element a description may carry: the name right after "<" (or
// "</"), then attributes or the end. "< b et c >" is text, not a tag.
const QRegularExpression &knownTag()
{
    // The lookahead demands that the name ends there, so "<b>" matches but "<bold>" stays as text.
    // It also lets short names precede longer ones: "a" fails on "<article>" and the search moves
    // on to the full name.
    static const QRegularExpression pattern(
        QStringLiteral("<!--.*?-->|</?(?:a|abbr|address|article|aside|b|bdi|bdo|big|blockquote|body|br|"
                       "caption|center|cite|code|col|colgroup|dd|del|details|dfn|div|dl|dt|em|figcaption|"
                       "figure|font|footer|h[1-6]|head|header|hr|html|i|img|ins|kbd|li|link|main|mark|meta|"
                       "nav|ol|p|pre|q|s|samp|section|small|span|strike|strong|style|sub|summary|sup|table|"
                       "tbody|td|tfoot|th|thead|title|tr|tt|u|ul|var|wbr)(?=[\\s/>])[^<>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

std::optional<qint64> wholeNumber(double value)
{
    // The bound lies just under the largest qint64 (about 9.22e18), as casting a double outside
    // that range is undefined. The cast drops the fraction: 2.7 gives 2.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(value);
}

} // namespace

QString plainText(const QString &html)
{
    static const QRegularExpression lineBreak(QStringLiteral("<br(?=[\\s/>])[^<>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression paragraphEnd(QStringLiteral("</p[^>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blankRun(QStringLiteral("\n{3,}"));

    // The order matters. Decoding first exposes escaped tags, and breaks must become newlines
    // before knownTag() removes what is left. "<p>A</p><p>B<br>C</p>" ends as A, a blank line, B,
    // then C on the next line.
    QString text = decodeEntities(html);
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphEnd, QStringLiteral("\n\n"));
    text.remove(knownTag());
    text.replace(blankRun, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString audiobookSummary(const Audiobook &audiobook)
{
    // "chapitre" agrees with the count: "1 chapitre".
    const QString chapters = L10n::stringCountWithArguments(QStringLiteral("%1$@ chapitres"),
        audiobook.tracks.size(), { QString::number(audiobook.tracks.size()) });
    // wholeNumber() serves only as a range check here; the unrounded duration is what gets
    // formatted.
    const auto total = audiobook.totalDuration();
    if (!total || !wholeNumber(*total))
        return chapters;
    // The length as the player shows it: 93 s read "1:33", not "1 min".
    return chapters + QStringLiteral(" · ") + AudiobookTime::text(*total);
}

QString volumeText(std::optional<double> seriesIndex)
{
    const auto index = seriesIndex ? wholeNumber(*seriesIndex) : std::nullopt;
    return index ? L10n::string(QStringLiteral(", tome %1$@"), QString::number(*index)) : QString();
}

QString starsText(std::optional<double> starsOutOfFive)
{
    // Written as a negated comparison after the finite check, so zero and negatives both give an
    // empty text. A rating of 0.4 passes but rounds to no stars.
    if (!starsOutOfFive || !std::isfinite(*starsOutOfFive) || !(*starsOutOfFive > 0))
        return {};
    // The cap at 100 is applied before the cast, which keeps the int in range and the string
    // short.
    const auto count = static_cast<int>(std::round(std::min(*starsOutOfFive, 100.0)));
    return QString(count, QChar(0x2605));
}

} // namespace BookSheetText
