#include "LirabelUI/reader/widgets/PDFNarrationSource.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/narration/NarrationText.h"
#include "LirabelUI/reader/widgets/PDFController.h"

#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>

namespace {

// A running header's or footer's page number: "12", "Page 12", "p. 12",
// "12 / 30", "12 sur 30", "– 12 –" or a roman numeral ("xii").
bool isPageNumber(const QString &line)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\s*[-\u2013\u2014]?\\s*(?:(?:page|p\\.)\\s*)?"
                           "(?:\\d{1,5}(?:\\s*(?:/|sur|of)\\s*\\d{1,5})?"
                           "|(?=[mdclxvi])m{0,3}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3}))"
                           "\\s*[-\u2013\u2014]?\\s*")),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    return !line.trimmed().isEmpty() && pattern.match(line).hasMatch();
}

struct Line {
    qsizetype start = 0;
    QString text;
};

QList<Line> linesOf(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        lines.append({ start, line });
        start += line.size() + 1;
    }
    return lines;
}

// A line that closes what it says: a heading has no such ending, a
// sentence cut by the line's end has none either.
bool endsClosed(const QString &line)
{
    static const QString closing = QStringLiteral(".!?\u2026:;,\u00BB\u201D\"')]-\u2013\u2014");
    const QString trimmed = line.trimmed();
    return !trimmed.isEmpty() && closing.contains(trimmed.back());
}

// A line that begins a sentence: a capital or a number, after any opening
// quote or dialogue dash.
bool startsAnew(const QString &line)
{
    static const QString opening = QStringLiteral("\u00AB\u201C\u2018\"'(\u2014\u2013-");
    for (const QChar c : line) {
        if (c.isSpace() || opening.contains(c))
            continue;
        return c.isUpper() || c.isDigit();
    }
    return false;
}

// The offsets of the line breaks that end a heading: a line with no closing
// mark, well shorter than the page's lines, followed by one that starts
// anew. Body lines run the page's width, so only a title is cut that short
// without a mark.
QList<qsizetype> headingEnds(const QString &text)
{
    const QList<Line> lines = linesOf(text);
    qsizetype longest = 0;
    for (const Line &line : lines)
        longest = std::max(longest, line.text.trimmed().size());
    QList<qsizetype> ends;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString &line = lines[i].text;
        const qsizetype length = line.trimmed().size();
        if (length > 0 && length * 5 <= longest * 3 && !endsClosed(line) && startsAnew(lines[i + 1].text))
            ends.append(lines[i].start + line.size());
    }
    return ends;
}

} // namespace

QString PDFNarrationSource::withoutPageNumbers(QString text)
{
    const QList<Line> lines = linesOf(text);
    auto isBlank = [&](qsizetype index) { return lines[index].text.trimmed().isEmpty(); };
    // Only the page's first and last lines: a number there is its running
    // header or footer, while a number elsewhere may belong to the text.
    auto blankIfNumber = [&](qsizetype index) {
        const Line &line = lines[index];
        if (isPageNumber(line.text))
            text.replace(line.start, line.text.size(), QString(line.text.size(), QLatin1Char(' ')));
    };
    qsizetype first = 0;
    while (first < lines.size() && isBlank(first))
        ++first;
    qsizetype last = lines.size() - 1;
    while (last > first && isBlank(last))
        --last;
    if (first < lines.size()) {
        blankIfNumber(first);
        if (last != first)
            blankIfNumber(last);
    }
    return text;
}

QList<NarrationSegment> PDFNarrationSource::pdfPageSegments(const QString &text, int pageIndex, int pageCount)
{
    const double progression = pageCount > 1 ? double(pageIndex) / double(pageCount - 1) : 0.0;
    // Blanked, not cut out: every sentence keeps its offsets in the page text.
    const QString spoken = withoutPageNumbers(text);
    // Each heading ends a block of its own, so it is never read as the start
    // of the sentence below it.
    QList<qsizetype> blockEnds = headingEnds(spoken);
    blockEnds.append(spoken.size());
    QList<NarrationSegment> segments;
    qsizetype blockStart = 0;
    for (const qsizetype blockEnd : blockEnds) {
        const QString block = spoken.mid(blockStart, blockEnd - blockStart);
        for (const NarrationText::Sentence &sentence : NarrationText::sentences(block)) {
            NarrationSegment segment;
            segment.text = sentence.text;
            segment.locator = QString::number(pageIndex);
            segment.progression = progression;
            segment.sourceRange
                = TextRange { sentence.range.lower + blockStart, sentence.range.upper + blockStart };
            segments.append(segment);
        }
        blockStart = blockEnd;
    }
    return segments;
}

namespace {

QList<NarrationSegment> gather(const QString &path, std::optional<int> fromPage, int limit,
                               const std::function<bool()> &shouldStop)
{
    if (limit <= 0)
        return {};
    const auto document = PdfDocument::open(path);
    if (!document)
        return {};
    const int pageCount = document->pageCount();
    const int requested = fromPage && *fromPage >= 1 ? *fromPage : 0;
    const int start = std::min(requested, std::max(pageCount - 1, 0));
    // Cutting a page into sentences runs beside reading the next page's text,
    // so at most one page is read ahead of the one that reaches the limit.
    QList<NarrationSegment> segments;
    QFuture<QList<NarrationSegment>> cutting;
    for (int page = start; page < pageCount; ++page) {
        if (shouldStop())
            break;
        const QString text = document->text(page);
        if (cutting.isValid()) {
            segments.append(cutting.result());
            cutting = {};
        }
        if (segments.size() >= limit)
            break;
        if (text.isEmpty())
            continue;
        cutting = QtConcurrent::run(&PDFNarrationSource::pdfPageSegments, text, page, pageCount);
    }
    if (cutting.isValid())
        segments.append(cutting.result());
    if (segments.size() > limit)
        segments.resize(limit);
    return segments;
}

} // namespace

QList<NarrationSegment> PDFNarrationSource::pdfNarrationSegments(const QString &path, std::optional<int> fromPage,
                                                                 int limit, std::stop_token stop)
{
    return gather(path, fromPage, limit, [&stop] { return stop.stop_requested(); });
}

PDFNarrationSource::PDFNarrationSource(const QString &path, PDFController *controller)
    : m_path(path), m_controller(controller)
{
}

QFuture<QList<NarrationSegment>> PDFNarrationSource::operator()(bool fromCurrentPosition, int limit) const
{
    std::optional<int> start;
    if (fromCurrentPosition && m_controller)
        start = m_controller->currentPage();
    const QString path = m_path;
    return QtConcurrent::run([path, start, limit](QPromise<QList<NarrationSegment>> &promise) {
        QList<NarrationSegment> result = gather(path, start, limit, [&promise] { return promise.isCanceled(); });
        if (!promise.isCanceled())
            promise.addResult(std::move(result));
    });
}
