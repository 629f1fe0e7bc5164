#include "LirabelUI/reader/widgets/PDFNarrationSource.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/ReadingText.h"
#include "LirabelUI/narration/NarrationText.h"
#include "LirabelUI/reader/widgets/PDFController.h"

#include <QPromise>
#include <QtConcurrent>

#include <algorithm>

namespace {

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

// The page text with a first or last line that holds only a number (the
// page number of a running header or footer) turned to spaces, so that it
// is never taken for a heading.
QString withoutPageNumbers(QString text)
{
    const QList<Line> lines = linesOf(text);
    auto isBlank = [&](qsizetype index) { return lines[index].text.trimmed().isEmpty(); };
    auto blankIfNumber = [&](qsizetype index) {
        const Line &line = lines[index];
        if (ReadingText::isPageNumber(line.text))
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

NarrationSegment pageSegment(const QString &text, int pageIndex, int pageCount)
{
    NarrationSegment segment;
    segment.text = text;
    segment.locator = QString::number(pageIndex);
    segment.progression = pageCount > 1 ? double(pageIndex) / double(pageCount - 1) : 0.0;
    return segment;
}

} // namespace

QList<NarrationSegment> PDFNarrationSource::pdfPageSegments(
    const QString &text, int pageIndex, int pageCount, const QString &previousText, const QString &nextText)
{
    QStringList pages;
    if (!previousText.isEmpty())
        pages << previousText;
    const int own = int(pages.size());
    pages << text;
    if (!nextText.isEmpty())
        pages << nextText;
    const ReadingText reading(pages);
    const int ownStart = reading.pageStart(own);
    const int ownEnd = reading.pageEnd(own);
    // Each heading ends a block of its own, so it is never read as the start
    // of the sentence below it; each page's lines are measured on their own.
    QList<int> blockEnds { reading.size() };
    for (int page = 0; page < pages.size(); ++page) {
        for (const qsizetype end : headingEnds(withoutPageNumbers(pages.at(page))))
            blockEnds.append(reading.offsetOf({ page, int(end) }));
    }
    std::sort(blockEnds.begin(), blockEnds.end());
    QList<NarrationSegment> segments;
    int blockStart = 0;
    for (const int blockEnd : blockEnds) {
        if (blockEnd > ownStart && blockStart < ownEnd) {
            const QStringView block = QStringView(reading.text()).sliced(blockStart, blockEnd - blockStart);
            for (const NarrationText::Sentence &sentence : NarrationText::sentencesIn(block)) {
                const int from = blockStart + int(sentence.range.lower);
                const int to = blockStart + int(sentence.range.upper);
                // A sentence belongs to the page it starts on, and is located
                // there up to the page's end.
                if (from < ownStart || from >= ownEnd)
                    continue;
                NarrationSegment segment = pageSegment(sentence.text, pageIndex, pageCount);
                segment.sourceRange = TextRange { reading.place(from).offset,
                    reading.place(std::min(to, ownEnd) - 1).offset + 1 };
                segments.append(segment);
            }
        }
        blockStart = std::max(blockStart, blockEnd);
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
    // Cutting a page into sentences runs beside reading the page after the
    // next, whose text the next page's last sentence may go on into; the
    // start page's first words are read as they are, even when they end a
    // sentence of the page before.
    QList<NarrationSegment> segments;
    QFuture<QList<NarrationSegment>> cutting;
    bool anyText = false;
    QString previous;
    QString current = start < pageCount ? document->text(start) : QString();
    int page = start;
    for (; page < pageCount; ++page) {
        if (shouldStop())
            break;
        const QString next = page + 1 < pageCount ? document->text(page + 1) : QString();
        if (cutting.isValid()) {
            segments.append(cutting.result());
            cutting = {};
        }
        if (segments.size() >= limit)
            break;
        // A page that reads as nothing (a picture, a scan, a folio alone), as
        // a screen reader is told it.
        if (ReadingText({ current }).size() == 0) {
            NarrationSegment said = pageSegment(ReadingText::wordsForAPageWithoutText(), page, pageCount);
            said.isNotice = true;
            segments.append(said);
        } else {
            anyText = true;
            cutting = QtConcurrent::run(
                &PDFNarrationSource::pdfPageSegments, current, page, pageCount, previous, next);
        }
        previous = current;
        current = next;
    }
    if (cutting.isValid())
        segments.append(cutting.result());
    // Only pages without text to the end: nothing to listen to.
    if (!anyText && page >= pageCount)
        return {};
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

QFuture<QList<NarrationSegment>> PDFNarrationSource::operator()(std::optional<int> fromPage, int limit) const
{
    std::optional<int> start = fromPage;
    if (!start && m_controller)
        start = m_controller->currentPage();
    const QString path = m_path;
    return QtConcurrent::run([path, start, limit](QPromise<QList<NarrationSegment>> &promise) {
        QList<NarrationSegment> result = gather(path, start, limit, [&promise] { return promise.isCanceled(); });
        if (!promise.isCanceled())
            promise.addResult(std::move(result));
    });
}
