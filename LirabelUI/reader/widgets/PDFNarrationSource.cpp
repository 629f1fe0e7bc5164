#include "LirabelUI/reader/widgets/PDFNarrationSource.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/narration/NarrationText.h"
#include "LirabelUI/reader/widgets/PDFController.h"

#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>

QString PDFNarrationSource::withoutPageNumbers(QString text)
{
    static const QRegularExpression numberOnly(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*\\d{1,5}\\s*")),
        QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<qsizetype> starts;
    qsizetype start = 0;
    for (const QString &line : lines) {
        starts.append(start);
        start += line.size() + 1;
    }
    // Only the page's first and last lines: a number there is its running
    // header or footer, while a number elsewhere may belong to the text.
    auto blankIfNumber = [&](qsizetype index) {
        if (numberOnly.match(lines[index]).hasMatch())
            text.replace(starts[index], lines[index].size(), QString(lines[index].size(), QLatin1Char(' ')));
    };
    auto isBlank = [&](qsizetype index) { return lines[index].trimmed().isEmpty(); };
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
    QList<NarrationSegment> segments;
    // Blanked, not cut out: every sentence keeps its offsets in the page text.
    for (const NarrationText::Sentence &sentence : NarrationText::sentences(withoutPageNumbers(text))) {
        NarrationSegment segment;
        segment.text = sentence.text;
        segment.locator = QString::number(pageIndex);
        segment.progression = progression;
        segment.sourceRange = sentence.range;
        segments.append(segment);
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
