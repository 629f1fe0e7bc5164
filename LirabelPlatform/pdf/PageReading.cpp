#include "LirabelPlatform/pdf/PageReading.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

bool endsSentence(const QString &text, int lineEnd)
{
    // The last printed character of the line, closing quotes and brackets aside.
    for (int i = lineEnd - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char('"') || c == QChar(0x00BB) || c == QChar(0x201D)
            || c == QLatin1Char(')'))
            continue;
        return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')
            || c == QLatin1Char(':') || c == QChar(0x2026);
    }
    return false;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

PageReading::PageReading(PageText page, const QList<Highlight> &highlights)
    : m_page(std::move(page))
    , m_text(m_page.text)
{
    findParagraphEnds();
    // Each character takes the colour of the highlight over it; a separator
    // between two characters of one highlight belongs to it too.
    QList<QColor> colors(m_text.size());
    for (int i = 0; i < m_text.size(); ++i) {
        if (m_page.boxes.value(i).isEmpty())
            continue;
        for (const Highlight &highlight : highlights) {
            if (isHighlighted(i, highlight)) {
                colors[i] = highlight.color;
                break;
            }
        }
    }
    for (int i = 1; i + 1 < m_text.size(); ++i) {
        if (m_page.boxes.value(i).isEmpty() && colors.at(i - 1).isValid()
            && colors.at(i - 1) == colors.at(i + 1))
            colors[i] = colors.at(i - 1);
    }
    for (int i = 0; i < m_text.size(); ++i) {
        if (m_runs.isEmpty() || m_runs.last().highlight != colors.at(i))
            m_runs.append(Run { i, i, colors.at(i) });
        m_runs.last().to = i + 1;
    }
}

bool PageReading::isHighlighted(int offset, const Highlight &highlight) const
{
    const QPointF centre = m_page.boxes.at(offset).center();
    return std::any_of(highlight.bounds.cbegin(), highlight.bounds.cend(),
        [&](const QRectF &bounds) { return bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(centre); });
}

QRectF PageReading::lineBox(int lineStart, int lineEnd) const
{
    QRectF united;
    for (int i = lineStart; i < lineEnd; ++i) {
        const QRectF &box = m_page.boxes.at(i);
        if (!box.isEmpty())
            united = united.isNull() ? box : united.united(box);
    }
    return united;
}

bool PageReading::endsParagraph(int offset) const
{
    return offset >= 0 && offset < m_text.size() && m_text.at(offset) == QLatin1Char('\n');
}

void PageReading::findParagraphEnds()
{
    struct Line {
        int from;
        int to;
        QRectF box;
    };
    QList<Line> lines;
    for (int i = 0; i < m_page.text.size();) {
        const auto [from, to] = lineAt(i);
        lines.append(Line { from, to, lineBox(from, to) });
        i = to;
    }
    // What is usual on this page: the space between a line and the next, and
    // where lines end on the right.
    QList<double> gaps;
    QList<double> rights;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).box.isNull())
            continue;
        rights.append(lines.at(i).box.right());
        if (i + 1 < lines.size() && !lines.at(i + 1).box.isNull()
            && lines.at(i + 1).box.top() > lines.at(i).box.top())
            gaps.append(lines.at(i + 1).box.top() - lines.at(i).box.bottom());
    }
    const double usualGap = median(gaps);
    std::sort(rights.begin(), rights.end());
    const double margin
        = rights.isEmpty() ? 0.0 : rights.at(std::min(int(rights.size()) - 1, int(rights.size() * 0.9)));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const Line &line = lines.at(i);
        const int end = line.to - 1;
        if (m_text.at(end) != QLatin1Char('\n') || !joinsNext(line.box, lines.at(i + 1).box, usualGap))
            continue;
        // A sentence that ends well before the right margin ends its paragraph.
        const double averageWidth = line.box.width() / std::max(1, line.to - line.from);
        if (endsSentence(m_page.text, end) && line.box.right() < margin - 2.0 * averageWidth)
            continue;
        m_text[end] = QLatin1Char(' ');
    }
}

bool PageReading::joinsNext(const QRectF &line, const QRectF &next, double usualGap)
{
    if (line.isNull() || next.isNull())
        return false;
    // A line in another size of type (a heading, a caption) stands on its own,
    // and so does one further from the next than lines usually are, or one
    // that is not followed below (a column ends).
    if (std::abs(line.height() - next.height()) > 0.15 * std::max(line.height(), next.height()))
        return false;
    return next.top() > line.top() && next.top() - line.bottom() <= usualGap + 0.4 * line.height();
}

QPair<int, int> PageReading::lineAt(int offset) const
{
    const int size = int(m_page.text.size());
    if (size == 0)
        return { 0, 0 };
    offset = std::clamp(offset, 0, size - 1);
    const int line = m_page.lineIds.at(offset);
    int from = offset;
    int to = offset + 1;
    while (from > 0 && m_page.lineIds.at(from - 1) == line)
        --from;
    while (to < size && m_page.lineIds.at(to) == line)
        ++to;
    return { from, to };
}

QPair<int, int> PageReading::paragraphAt(int offset) const
{
    const int size = this->size();
    offset = std::clamp(offset, 0, size - 1);
    int from = offset;
    while (from > 0 && m_text.at(from - 1) != QLatin1Char('\n'))
        --from;
    int to = offset;
    while (to < size && m_text.at(to) != QLatin1Char('\n'))
        ++to;
    return { from, std::min(size, to + 1) };
}

QPair<int, int> PageReading::boundaryAt(int offset, Unit unit) const
{
    QTextBoundaryFinder finder(unit == Unit::Word ? QTextBoundaryFinder::Word
            : unit == Unit::Sentence              ? QTextBoundaryFinder::Sentence
                                                  : QTextBoundaryFinder::Grapheme,
        m_text);
    // The last boundary at or before offset, then the next one.
    finder.setPosition(offset + 1);
    const int from = int(finder.toPreviousBoundary());
    finder.setPosition(from);
    const int to = int(finder.toNextBoundary());
    return { std::max(0, from), to < 0 ? size() : to };
}

QPair<int, int> PageReading::rangeAt(int offset, Unit unit) const
{
    const int size = this->size();
    if (size == 0 || offset < 0 || offset > size)
        return { std::max(0, offset), std::max(0, offset) };
    // At the very end, a line, a sentence or a paragraph is the last one; a
    // character or a word is nothing.
    if (offset == size) {
        if (unit == Unit::Character || unit == Unit::Word)
            return { size, size };
        offset = size - 1;
    }
    switch (unit) {
    case Unit::Line:
        return lineAt(offset);
    case Unit::Paragraph:
        return paragraphAt(offset);
    case Unit::Character:
    case Unit::Word:
    case Unit::Sentence:
        break;
    }
    return boundaryAt(offset, unit);
}

PageReading::Run PageReading::runAt(int offset) const
{
    for (const Run &run : m_runs) {
        if (offset >= run.from && offset < run.to)
            return run;
    }
    const int at = std::clamp(offset, 0, size());
    return Run { at, at, QColor() };
}

QRectF PageReading::characterBox(int offset) const
{
    if (offset < 0 || offset >= m_page.boxes.size())
        return QRectF();
    const QRectF &own = m_page.boxes.at(offset);
    if (!own.isEmpty())
        return own;
    const int line = m_page.lineIds.at(offset);
    const QRectF before
        = offset > 0 && m_page.lineIds.at(offset - 1) == line ? m_page.boxes.at(offset - 1) : QRectF();
    const QRectF after = offset + 1 < m_page.boxes.size() && m_page.lineIds.at(offset + 1) == line
        ? m_page.boxes.at(offset + 1)
        : QRectF();
    if (!before.isEmpty() && !after.isEmpty() && after.left() > before.right()) {
        return QRectF(QPointF(before.right(), std::min(before.top(), after.top())),
            QPointF(after.left(), std::max(before.bottom(), after.bottom())));
    }
    // A line end, or words set tight: a space as wide as half the character beside it.
    const QRectF beside = !before.isEmpty() ? before : after;
    if (beside.isEmpty())
        return QRectF();
    const double width = std::max(1.0, beside.width() / 2.0);
    return !before.isEmpty() ? QRectF(before.right(), before.top(), width, before.height())
                             : QRectF(after.left() - width, after.top(), width, after.height());
}
