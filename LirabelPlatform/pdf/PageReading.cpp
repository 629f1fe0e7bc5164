/*
 * Joins the texts of several pages into one string and answers which line, word, sentence,
 * paragraph, colour run or box lies at an offset. ReadingText maps offsets to a slot, the place of
 * a page in m_pages, and an offset within that page; the index callers use is a separate number.
 * The constructor first settles line feeds, swapping single characters so that this mapping stays
 * true, then builds the runs and hands the settled text to the sentence cutter. In m_text a line
 * feed left standing marks the end of a paragraph.
 */
#include "LirabelPlatform/pdf/PageReading.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

// A colon counts as an end too, and "fin. »" ends a sentence because the closing quote and the
// space are passed over. The scan runs back into earlier text when the line holds nothing but such
// marks, and gives false when no other character is found.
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

QRectF lineBox(const PageText &page, int lineStart, int lineEnd)
{
    QRectF united;
    for (int i = lineStart; i < lineEnd; ++i) {
        // Characters with an empty box add nothing; a line of just those gives a null rectangle,
        // which joinsNext refuses. The boxes must be as many as the characters.
        const QRectF &box = page.boxes.at(i);
        if (!box.isEmpty())
            united = united.isNull() ? box : united.united(box);
    }
    return united;
}

bool joinsNext(const QRectF &line, const QRectF &next, double usualGap)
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

// The line feeds of a page that wrap a paragraph's line, by where the lines
// stand: they read as spaces.
QSet<int> wrappedLineEnds(const PageText &page)
{
    struct Line {
        int from;
        int to;
        QRectF box;
    };
    QList<Line> lines;
    for (int from = 0; from < page.text.size();) {
        int to = from + 1;
        while (to < page.text.size() && page.lineIds.at(to) == page.lineIds.at(from))
            ++to;
        lines.append(Line { from, to, lineBox(page, from, to) });
        from = to;
    }
    // What is usual on this page: the space between a line and the next, and
    // where lines end on the right.
    QList<double> gaps;
    QList<double> rights;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).box.isNull())
            continue;
        rights.append(lines.at(i).box.right());
        // Only a next line that starts lower counts; the step up to a new column would give a
        // large negative gap.
        if (i + 1 < lines.size() && !lines.at(i + 1).box.isNull()
            && lines.at(i + 1).box.top() > lines.at(i).box.top())
            gaps.append(lines.at(i + 1).box.top() - lines.at(i).box.bottom());
    }
    const double usualGap = median(gaps);
    std::sort(rights.begin(), rights.end());
    // Near the 90th percentile: of 20 right ends the one at index 18 is taken, so one line
    // sticking out does not push the margin away. Up to 10 lines it is the rightmost.
    const double margin
        = rights.isEmpty() ? 0.0 : rights.at(std::min(int(rights.size()) - 1, int(rights.size() * 0.9)));
    QSet<int> wrapped;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const Line &line = lines.at(i);
        const int end = line.to - 1;
        if (page.text.at(end) != QLatin1Char('\n') || !joinsNext(line.box, lines.at(i + 1).box, usualGap))
            continue;
        // A sentence that ends well before the right margin ends its paragraph.
        const double averageWidth = line.box.width() / std::max(1, line.to - line.from);
        if (endsSentence(page.text, end) && line.box.right() < margin - 2.0 * averageWidth)
            continue;
        wrapped.insert(end);
    }
    return wrapped;
}

bool isHighlighted(const QRectF &box, const PageReading::Highlight &highlight)
{
    // The centre decides, so a highlight that only brushes a character's edge does not colour it.
    const QPointF centre = box.center();
    return std::any_of(highlight.bounds.cbegin(), highlight.bounds.cend(),
        [&](const QRectF &bounds) { return bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(centre); });
}

} // namespace

PageReading::PageReading(PageText page, const QList<Highlight> &highlights)
    : PageReading({ Page { 0, std::move(page), highlights } }, QString())
{
}

PageReading::PageReading(QList<Page> pages, const QString &emptyPageText, SentenceCutter cutter)
    : m_pages(std::move(pages))
{
    QStringList texts;
    for (const Page &page : std::as_const(m_pages))
        texts.append(page.text.text);
    m_reading = ReadingText(texts, emptyPageText);
    m_text = m_reading.text();
    for (int slot = 0; slot < m_pages.size(); ++slot)
        m_starts.append(m_reading.pageStart(slot));
    settleLineEnds();
    findRuns();
    if (cutter) {
        // Set even when the cutter finds nothing, in which case sentenceAt gives the whole text.
        // Only starts are kept: a sentence runs to the next start, so spaces between two belong to
        // the first. They must come in ascending order for the search there.
        m_hasSentences = true;
        for (const auto &[from, to] : cutter(m_text))
            m_sentenceStarts.append(from);
    }
}

void PageReading::settleLineEnds()
{
    QList<QSet<int>> wrapped;
    for (const Page &page : std::as_const(m_pages))
        wrapped.append(wrappedLineEnds(page.text));
    for (int i = 0; i < m_text.size(); ++i) {
        if (m_text.at(i) != QLatin1Char('\n'))
            continue;
        const ReadingText::Place place = m_reading.place(i);
        const PageText &page = m_pages.at(place.page).text;
        if (place.offset < page.text.size()) {
            if (wrapped.at(place.page).contains(place.offset))
                m_text[i] = QLatin1Char(' ');
            continue;
        }
        // Between two pages a sentence goes on, unless a page said to have no
        // text stands on either side.
        const bool besideWords = m_reading.readsAsWords(place.page)
            || (i + 1 < m_text.size() && m_reading.readsAsWords(m_reading.place(i + 1).page));
        // A page ending in "the old" flows into the next; one ending in "the end." keeps its line
        // feed and closes the paragraph.
        if (!besideWords && !endsSentence(m_text, i))
            m_text[i] = QLatin1Char(' ');
    }
}

void PageReading::findRuns()
{
    // Each character takes the colour of the highlight over it; a separator
    // between two characters of one highlight belongs to it too.
    QList<QColor> colors(m_text.size());
    for (int i = 0; i < m_text.size(); ++i) {
        const ReadingText::Place place = m_reading.place(i);
        const Page &page = m_pages.at(place.page);
        const QRectF box = page.text.boxes.value(place.offset);
        if (box.isEmpty() || m_reading.readsAsWords(place.page))
            continue;
        // Where highlights overlap, the first in the list gives the colour.
        for (const Highlight &highlight : page.highlights) {
            if (isHighlighted(box, highlight)) {
                colors[i] = highlight.color;
                break;
            }
        }
    }
    // Fills gaps of a single character: yellow, space, yellow becomes one run, while two boxless
    // characters in a row stay uncoloured.
    for (int i = 1; i + 1 < m_text.size(); ++i) {
        if (!colors.at(i).isValid() && colors.at(i - 1).isValid() && colors.at(i - 1) == colors.at(i + 1)
            && m_pages.at(m_reading.place(i).page).text.boxes.value(m_reading.place(i).offset).isEmpty())
            colors[i] = colors.at(i - 1);
    }
    // The runs cover the text without holes, uncoloured stretches included: 3 plain characters and
    // 2 yellow ones give 0 to 3 and 3 to 5. The search in runAt needs this order.
    for (int i = 0; i < m_text.size(); ++i) {
        if (m_runs.isEmpty() || m_runs.last().highlight != colors.at(i))
            m_runs.append(Run { i, i, colors.at(i) });
        m_runs.last().to = i + 1;
    }
}

QList<int> PageReading::pageIndexes() const
{
    QList<int> indexes;
    for (const Page &page : m_pages)
        indexes.append(page.index);
    return indexes;
}

int PageReading::slotOf(int pageIndex) const
{
    for (int slot = 0; slot < m_pages.size(); ++slot) {
        if (m_pages.at(slot).index == pageIndex)
            return slot;
    }
    return -1;
}

int PageReading::slotAt(int offset) const
{
    return m_reading.place(offset).page;
}

int PageReading::slotStart(int slot) const
{
    return m_starts.value(slot, size());
}

int PageReading::slotEnd(int slot) const
{
    return slot + 1 < m_starts.size() ? m_starts.at(slot + 1) : size();
}

PageText PageReading::pageText(int index) const
{
    const int slot = slotOf(index);
    return slot < 0 ? PageText() : m_pages.at(slot).text;
}

QPair<int, int> PageReading::pageRange(int index) const
{
    const int slot = slotOf(index);
    if (slot < 0)
        return { 0, 0 };
    return { slotStart(slot), std::max(slotStart(slot), m_reading.pageEnd(slot)) };
}

PdfTextPosition PageReading::position(int offset) const
{
    if (m_pages.isEmpty())
        return {};
    const ReadingText::Place place = m_reading.place(offset);
    return { m_pages.at(place.page).index, place.offset };
}

std::optional<int> PageReading::offsetOf(PdfTextPosition position) const
{
    const int slot = slotOf(position.page);
    if (slot < 0)
        return std::nullopt;
    return m_reading.offsetOf({ slot, position.offset });
}

bool PageReading::endsParagraph(int offset) const
{
    return offset >= 0 && offset < m_text.size() && m_text.at(offset) == QLatin1Char('\n');
}

QPair<int, int> PageReading::lineAt(int offset) const
{
    if (m_text.isEmpty())
        return { 0, 0 };
    offset = std::clamp(offset, 0, size() - 1);
    const int slot = slotAt(offset);
    const PageText &page = m_pages.at(slot).text;
    // A page said to have no text counts as a single line from its start to the next page.
    if (page.isEmpty() || m_reading.readsAsWords(slot))
        return { slotStart(slot), slotEnd(slot) };
    const int at = std::clamp(m_reading.place(offset).offset, 0, int(page.text.size()) - 1);
    const int line = page.lineIds.at(at);
    int from = at;
    int to = at + 1;
    while (from > 0 && page.lineIds.at(from - 1) == line)
        --from;
    while (to < page.text.size() && page.lineIds.at(to) == line)
        ++to;
    // A page's last line takes what follows it up to the next page.
    const int start = std::max(slotStart(slot), m_reading.offsetOf({ slot, from }));
    const int end = to >= page.text.size() ? slotEnd(slot) : m_reading.offsetOf({ slot, to });
    // Whatever the mapping gives, the result holds offset and is never empty, so a caller stepping
    // by lines moves on.
    return { std::min(start, offset), std::max(end, offset + 1) };
}

QPair<int, int> PageReading::paragraphAt(int offset) const
{
    const int size = this->size();
    // The text must not be empty here, or the clamp's bounds cross; rangeAt answers for empty text
    // first. In "ab", line feed, "cd", offset 2 gives 0 to 3 with the line feed included, and
    // offset 3 gives 3 to 5.
    offset = std::clamp(offset, 0, size - 1);
    int from = offset;
    while (from > 0 && m_text.at(from - 1) != QLatin1Char('\n'))
        --from;
    int to = offset;
    while (to < size && m_text.at(to) != QLatin1Char('\n'))
        ++to;
    return { from, std::min(size, to + 1) };
}

QPair<int, int> PageReading::sentenceAt(int offset) const
{
    // With starts 0, 12 and 30 in a text of 45, offset 5 gives 0 to 12, offset 12 gives 12 to 30
    // and offset 40 gives 30 to 45.
    const auto next = std::upper_bound(m_sentenceStarts.cbegin(), m_sentenceStarts.cend(), offset);
    const int from = next == m_sentenceStarts.cbegin() ? 0 : *(next - 1);
    const int to = next == m_sentenceStarts.cend() ? size() : *next;
    return { from, to };
}

QPair<int, int> PageReading::boundaryAt(int offset, Unit unit) const
{
    // Within the paragraph: no word, letter or sentence runs over its end,
    // and the pages after the one shown are not gone through on every call.
    const auto [paragraphFrom, paragraphTo] = paragraphAt(offset);
    const QString paragraph = m_text.mid(paragraphFrom, paragraphTo - paragraphFrom);
    QTextBoundaryFinder finder(unit == Unit::Word ? QTextBoundaryFinder::Word
            : unit == Unit::Sentence              ? QTextBoundaryFinder::Sentence
                                                  : QTextBoundaryFinder::Grapheme,
        paragraph);
    // The last boundary at or before offset, then the next one.
    finder.setPosition(offset - paragraphFrom + 1);
    // Starting one past offset lets a boundary at offset itself count: in "ab cd" offset 3
    // searches back from 4, stops at 3 and then goes on to 5.
    const int from = int(finder.toPreviousBoundary());
    finder.setPosition(std::max(0, from));
    const int to = int(finder.toNextBoundary());
    return { paragraphFrom + std::max(0, from), to < 0 ? paragraphTo : paragraphFrom + to };
}

QPair<int, int> PageReading::rangeAt(int offset, Unit unit) const
{
    const int size = this->size();
    // An offset out of range gives an empty range: at 0 for a negative one, otherwise at offset
    // itself.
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
    case Unit::Sentence:
        // Without a cutter, boundaryAt finds the sentence with Qt's own rules.
        if (m_hasSentences)
            return sentenceAt(offset);
        break;
    case Unit::Character:
    case Unit::Word:
        break;
    }
    return boundaryAt(offset, unit);
}

PageReading::Run PageReading::runAt(int offset) const
{
    // Compares with run.to, which is exclusive, so at offset 3 a run from 0 to 3 is passed over
    // for the one from 3. At the end of the text no run matches and an empty, uncoloured one is
    // returned.
    const auto run = std::upper_bound(
        m_runs.cbegin(), m_runs.cend(), offset, [](int at, const Run &run) { return at < run.to; });
    if (run != m_runs.cend() && offset >= run->from)
        return *run;
    const int at = std::clamp(offset, 0, size());
    return Run { at, at, QColor() };
}

QRectF PageReading::characterBox(int offset) const
{
    if (offset < 0 || offset >= size())
        return QRectF();
    const ReadingText::Place place = m_reading.place(offset);
    const PageText &page = m_pages.at(place.page).text;
    if (page.isEmpty() || m_reading.readsAsWords(place.page))
        return QRectF();
    const int at = place.offset;
    const int count = int(page.boxes.size());
    if (at < count && !page.boxes.at(at).isEmpty())
        return page.boxes.at(at);
    // The break after a page has no line id; it takes that of the page's last character and so
    // gets a box at that line's end.
    const int line = page.lineIds.at(std::min(at, count - 1));
    const QRectF before = at > 0 && page.lineIds.at(at - 1) == line ? page.boxes.at(at - 1) : QRectF();
    const QRectF after = at + 1 < count && page.lineIds.at(at + 1) == line ? page.boxes.at(at + 1) : QRectF();
    // A space between two words fills the gap: with one ending at 50 and the next starting at 54
    // it is 4 wide and as tall as both together.
    if (!before.isEmpty() && !after.isEmpty() && after.left() > before.right()) {
        return QRectF(QPointF(before.right(), std::min(before.top(), after.top())),
            QPointF(after.left(), std::max(before.bottom(), after.bottom())));
    }
    // A line end, or words set tight: a space as wide as half the character beside it.
    const QRectF beside = !before.isEmpty() ? before : after;
    if (beside.isEmpty())
        return QRectF();
    // Beside a character 6 wide the box is 3 wide; the floor of 1 keeps it from vanishing next to
    // very thin ones.
    const double width = std::max(1.0, beside.width() / 2.0);
    return !before.isEmpty() ? QRectF(before.right(), before.top(), width, before.height())
                             : QRectF(after.left() - width, after.top(), width, after.height());
}
