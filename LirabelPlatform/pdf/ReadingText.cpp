/*
 * Builds one continuous text for reading out of the texts of pages, and remembers for each
 * character where it came from. Pages are cut into lines, blank lines and page numbers at the
 * edges are dropped, and words split at line ends are joined, even across pages. m_text and
 * m_sources grow in step: each entry of m_sources is a position in the pages laid end to end, with
 * m_pageBases giving where each page begins. These positions never decrease, which lets place and
 * offsetOf translate between the two texts by binary search.
 */
#include "LirabelPlatform/pdf/ReadingText.h"

#include "LirabelLocalization/L10n.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

constexpr QChar softHyphen(0x00AD);
constexpr QChar unicodeHyphen(0x2010);
constexpr QChar nonBreakingHyphen(0x2011);

// Marks count as letters, so an accent stored as a separate combining character does not cut a
// word in two.
bool isWordLetter(QChar c)
{
    return c.isLetter() || c.isMark();
}

// Soft and non-breaking hyphens are absent on purpose: lineJoin settles both before it asks this.
bool isHyphen(QChar c)
{
    return c == QLatin1Char('-') || c == unicodeHyphen;
}

// The letters that end text (the part of a word just before a hyphen).
QStringView lettersBefore(QStringView text)
{
    // Walks back to the first character that is no letter: "c'est-à" gives "à", and text ending in
    // a digit gives an empty view.
    qsizetype from = text.size();
    while (from > 0 && isWordLetter(text[from - 1]))
        --from;
    return text.sliced(from);
}

QStringView lettersAtStart(QStringView text)
{
    // Stops at punctuation as well, so "ple, puis" gives "ple" and "t-il" gives "t".
    qsizetype to = 0;
    while (to < text.size() && isWordLetter(text[to]))
        ++to;
    return text.first(to);
}

// Words that are whole numbers, French and English: "vingt-deux", "forty-two".
bool isNumberWord(const QString &word)
{
    // The lookup is exact and lower case; lineJoin lowers both halves before asking.
    static const QSet<QString> numbers {
        QStringLiteral("un"),
        QStringLiteral("une"),
        QStringLiteral("deux"),
        QStringLiteral("trois"),
        QStringLiteral("quatre"),
        QStringLiteral("cinq"),
        QStringLiteral("six"),
        QStringLiteral("sept"),
        QStringLiteral("huit"),
        QStringLiteral("neuf"),
        QStringLiteral("dix"),
        QStringLiteral("onze"),
        QStringLiteral("douze"),
        QStringLiteral("treize"),
        QStringLiteral("quatorze"),
        QStringLiteral("quinze"),
        QStringLiteral("seize"),
        QStringLiteral("vingt"),
        QStringLiteral("vingts"),
        QStringLiteral("trente"),
        QStringLiteral("quarante"),
        QStringLiteral("cinquante"),
        QStringLiteral("soixante"),
        QStringLiteral("cent"),
        QStringLiteral("cents"),
        QStringLiteral("mille"),
        QStringLiteral("et"),
        QStringLiteral("one"),
        QStringLiteral("two"),
        QStringLiteral("three"),
        QStringLiteral("four"),
        QStringLiteral("five"),
        QStringLiteral("six"),
        QStringLiteral("seven"),
        QStringLiteral("eight"),
        QStringLiteral("nine"),
        QStringLiteral("twenty"),
        QStringLiteral("thirty"),
        QStringLiteral("forty"),
        QStringLiteral("fifty"),
        QStringLiteral("sixty"),
        QStringLiteral("seventy"),
        QStringLiteral("eighty"),
        QStringLiteral("ninety"),
    };
    return numbers.contains(word);
}

// A pronoun set after its verb ("Êtes-vous", "dit-elle", "Dis-le"), or a
// particle after its word ("celui-ci", "est-ce", "lui-même"). The short
// ones are also the ends of words cut by hyphenation ("vil-le", "va-leur",
// "mer-ci", "ver-tu"), so they count only after what can come before them.
bool isPronounAfter(const QString &before, const QString &word)
{
    static const QSet<QString> always {
        QStringLiteral("je"),
        QStringLiteral("il"),
        QStringLiteral("ils"),
        QStringLiteral("elle"),
        QStringLiteral("elles"),
        QStringLiteral("on"),
        QStringLiteral("nous"),
        QStringLiteral("vous"),
        QStringLiteral("moi"),
        QStringLiteral("toi"),
        QStringLiteral("lui"),
        QStringLiteral("eux"),
        QStringLiteral("même"),
        QStringLiteral("mêmes"),
    };
    static const QSet<QString> objects {
        QStringLiteral("le"),
        QStringLiteral("la"),
        QStringLiteral("les"),
        QStringLiteral("leur"),
    };
    static const QSet<QString> demonstratives {
        QStringLiteral("celui"),
        QStringLiteral("celle"),
        QStringLiteral("ceux"),
        QStringLiteral("celles"),
    };
    static const QSet<QString> beforeCe {
        QStringLiteral("est"),
        QStringLiteral("sont"),
        QStringLiteral("était"),
        QStringLiteral("étaient"),
        QStringLiteral("fut"),
        QStringLiteral("sera"),
        QStringLiteral("serait"),
    };
    if (always.contains(word))
        return true;
    // The last letter of the word before separates verb forms from cut words: "as-tu" and
    // "veux-tu" pass, "ver-tu" does not.
    const QChar last = before.isEmpty() ? QChar() : before.back();
    if (word == QLatin1String("tu"))
        return last == QLatin1Char('s') || last == QLatin1Char('x');
    if (word == QLatin1String("en") || word == QLatin1String("y"))
        return last == QLatin1Char('s') || last == QLatin1Char('z');
    // "Dis-le", "donne-la" and "prenez-les" pass; "vil-le" and "va-leur" end in l and a before the
    // hyphen and do not.
    if (objects.contains(word))
        return QStringLiteral("sezx").contains(last);
    if (word == QLatin1String("ci") || word == QStringLiteral("là"))
        return demonstratives.contains(before);
    // A closed list, since no single ending would tell "est-ce" from a cut word such as "for-ce".
    if (word == QLatin1String("ce"))
        return beforeCe.contains(before);
    return false;
}

// First words of common compounds ("porte-monnaie", "après-midi", "self-made").
bool isCompoundHead(const QString &word)
{
    // Consulted last, when neither spelling was found on the pages, so an entry here never
    // overrules what the text itself shows.
    static const QSet<QString> heads {
        QStringLiteral("porte"),
        QStringLiteral("après"),
        QStringLiteral("avant"),
        QStringLiteral("arrière"),
        QStringLiteral("grand"),
        QStringLiteral("grande"),
        QStringLiteral("grands"),
        QStringLiteral("grandes"),
        QStringLiteral("demi"),
        QStringLiteral("mi"),
        QStringLiteral("semi"),
        QStringLiteral("sous"),
        QStringLiteral("contre"),
        QStringLiteral("non"),
        QStringLiteral("peut"),
        QStringLiteral("vis"),
        QStringLiteral("là"),
        QStringLiteral("ex"),
        QStringLiteral("self"),
        QStringLiteral("well"),
        QStringLiteral("half"),
    };
    return heads.contains(word);
}

// Whether word stands whole somewhere in the texts, in any case.
bool seenAsWord(const QStringList &texts, const QString &word)
{
    // The lookarounds refuse a letter or mark on either side, so "fin" is not found inside
    // "enfin". Word is escaped because it is plain text, not a pattern.
    const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{M}])") + QRegularExpression::escape(word)
            + QStringLiteral("(?![\\p{L}\\p{M}])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return std::any_of(
        texts.cbegin(), texts.cend(), [&](const QString &text) { return text.contains(pattern); });
}

bool isBlank(QStringView text)
{
    // An empty view counts as blank too, which is how linesOf drops empty lines.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

QString ReadingText::wordsForAPageWithoutText()
{
    return L10n::string(QStringLiteral("Cette page ne contient aucun texte (image ou page numérisée)."));
}

bool ReadingText::isPageNumber(QStringView line)
{
    // The whole line must match: "12", "- 12 -", "Page 3 sur 40", "p. 7", "3/40" and "xiv" do,
    // "Chapitre 3" and a number of six digits do not. Every part of the Roman numeral is optional,
    // so the lookahead demands at least one numeral letter; without it "page" alone would match.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\s*[-\u2013\u2014]?\\s*(?:(?:page|p\\.)\\s*)?"
                           "(?:\\d{1,5}(?:\\s*(?:/|sur|of)\\s*\\d{1,5})?"
                           "|(?=[mdclxvi])m{0,3}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3}))"
                           "\\s*[-\u2013\u2014]?\\s*")),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    return !isBlank(line) && pattern.match(line).hasMatch();
}

// Decides what becomes of a hyphen at the end of line: Break keeps the lines apart, Hyphenated
// joins them without the hyphen, Compound joins them with it. The tests run from the surest sign
// to the weakest guess, so their order is part of the result.
ReadingText::LineJoin ReadingText::lineJoin(QStringView line, QStringView next, const QStringList &context)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    while (!next.isEmpty() && next.front().isSpace())
        next = next.sliced(1);
    if (line.isEmpty() || next.isEmpty())
        return LineJoin::Break;
    const QChar hyphen = line.back();
    // A soft hyphen exists only to mark a cut inside a word, so the text after it need not be
    // looked at.
    if (hyphen == softHyphen)
        return LineJoin::Hyphenated;
    if (hyphen == nonBreakingHyphen)
        return LineJoin::Compound;
    if (!isHyphen(hyphen))
        return LineJoin::Break;
    const QStringView before = line.chopped(1);
    // A dash set apart by a space, or a hyphen after a quote, binds no word.
    if (before.isEmpty() || !(before.back().isLetterOrNumber() || before.back().isMark())
        || !next.front().isLetterOrNumber())
        return LineJoin::Break;
    // "Jean-" and "Paul", or "1939-" and "1945", keep their hyphen: a word cut in the middle goes
    // on with a small letter.
    if (next.front().isUpper() || next.front().isDigit() || before.back().isDigit())
        return LineJoin::Compound;
    const QStringView head = lettersBefore(before);
    // Another hyphen in the word before ("a-t-", "c'est-à-") or after
    // ("t-il", "en-ciel"), or an elided word after ("chef-d'œuvre"): the
    // word goes on as a compound.
    if (head.size() < before.size() && isHyphen(before[before.size() - head.size() - 1]))
        return LineJoin::Compound;
    const QStringView tail = lettersAtStart(next);
    if (tail.size() < next.size()
        && (isHyphen(next[tail.size()]) || next[tail.size()] == QLatin1Char('\'')
            || next[tail.size()] == QChar(0x2019)))
        return LineJoin::Compound;
    const QString first = head.toString().toLower();
    const QString second = tail.toString().toLower();
    // A character such as "½" passes the number test above yet is neither a digit nor a letter, so
    // the first half can be empty here.
    if (first.isEmpty() || second.isEmpty())
        return LineJoin::Break;
    // Both halves must be numbers: "vingt-" and "deux" keep the hyphen, while "cent-" and "rale"
    // go on to the tests below.
    if (isPronounAfter(first, second) || (isNumberWord(first) && isNumberWord(second)))
        return LineJoin::Compound;
    // The book's own spelling decides where it shows one.
    if (seenAsWord(context, first + QLatin1Char('-') + second))
        return LineJoin::Compound;
    // Asked before the list of compound heads: "mi-" and "lieu" lose the hyphen where "milieu"
    // stands on the page. The cut word itself proves nothing, as a line feed separates its halves
    // there.
    if (seenAsWord(context, first + second))
        return LineJoin::Hyphenated;
    // With no other sign the hyphen is taken for a cut: "exem-" and "ple" give "exemple", while
    // "porte-" and "monnaie" stay "porte-monnaie".
    return isCompoundHead(first) ? LineJoin::Compound : LineJoin::Hyphenated;
}

// Treats the passage as a single page at base 0. No line is tested for a page number, so a passage
// that is just "12" is kept, and a blank one gives an empty text.
ReadingText ReadingText::ofPassage(const QString &passage)
{
    ReadingText reading;
    reading.m_pageSizes = { int(passage.size()) };
    reading.m_pageBases = { 0 };
    reading.appendLines({ passage }, linesOf(passage, 0), QString());
    return reading;
}

QList<ReadingText::Line> ReadingText::linesOf(const QString &text, int page)
{
    QList<Line> lines;
    int from = 0;
    // Offsets count the blank lines that are left out: "ab", an empty line and "cd" give the
    // ranges 0 to 2 and 4 to 6. The added 1 is the line feed that split removes.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (!isBlank(line))
            lines.append({ page, from, from + int(line.size()) });
        from += int(line.size()) + 1;
    }
    return lines;
}

ReadingText::ReadingText(const QStringList &pages, const QString &emptyPageText)
{
    QList<Line> lines;
    int base = 0;
    for (const QString &text : pages)
        base += int(text.size()) + 1;
    m_text.reserve(base + pages.size() * emptyPageText.size());
    m_sources.reserve(m_text.capacity());
    base = 0;
    for (int page = 0; page < pages.size(); ++page) {
        const QString &text = pages.at(page);
        m_pageSizes.append(int(text.size()));
        m_pageBases.append(base);
        // The extra 1 gives the end of a page a position of its own. Pages of 10 and 5 characters
        // start at 0 and 11, so 10 is the end of the first and 11 the start of the second.
        base += int(text.size()) + 1;
        QList<Line> own = linesOf(text, page);
        // Only the first and last lines: a number there is the running
        // header's or footer's, while one elsewhere may belong to the text.
        auto lineText
            = [&](const Line &line) { return QStringView(text).sliced(line.from, line.to - line.from); };
        // A number that a hyphen carries over from a number ("1939-" "1945")
        // goes on the line before.
        const QStringView before
            = own.size() > 1 ? lineText(own.at(own.size() - 2)).trimmed() : QStringView();
        const bool carried
            = before.size() > 1 && before.back() == QLatin1Char('-') && before[before.size() - 2].isDigit();
        // The last line goes first; on a page of one line that empties the list, hence the second
        // check for emptiness. A page that held nothing but its number then counts as a page
        // without text.
        if (!own.isEmpty() && !carried && isPageNumber(lineText(own.last())))
            own.removeLast();
        if (!own.isEmpty() && isPageNumber(lineText(own.first())))
            own.removeFirst();
        m_standIns.append(own.isEmpty() && !emptyPageText.isEmpty());
        if (m_standIns.constLast())
            own.append({ page, 0, 0, true });
        lines.append(own);
    }
    appendLines(pages, lines, emptyPageText);
}

// Adds characters to m_text and their positions to m_sources, one for one. With pointsAtOne all of
// them get the same position, for text that is not in the page at that place. Calls must come in
// page and offset order, or the binary searches fail.
void ReadingText::append(QStringView characters, int page, int offset, bool pointsAtOne)
{
    const int source = m_pageBases.at(page) + offset;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // The index still advances past a dropped soft hyphen, so the letters after it keep their
        // true positions: letters at 0, 1 and 3 when it stood at 2.
        if (characters[i] == softHyphen)
            continue;
        m_text.append(characters[i]);
        m_sources.append(pointsAtOne ? source : source + int(i));
    }
}

// Needs m_pageBases and m_pageSizes filled for every page the lines name, since append and the
// line feeds read them.
void ReadingText::appendLines(
    const QStringList &pages, const QList<Line> &lines, const QString &emptyPageText)
{
    auto lineText = [&](const Line &line) {
        return QStringView(pages.at(line.page)).sliced(line.from, line.to - line.from);
    };
    bool trimStart = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line &line = lines.at(i);
        const bool last = i + 1 == lines.size();
        if (line.standsForPage) {
            // Stands for the whole page, apart from the text before and after.
            append(emptyPageText, line.page, 0, true);
            trimStart = false;
        } else {
            QStringView own = lineText(line);
            int from = line.from;
            // The line before was joined to this one, so its indent would put a gap inside the
            // word. The offset moves along with the view to keep the positions right.
            if (trimStart) {
                while (!own.isEmpty() && own.front().isSpace()) {
                    own = own.sliced(1);
                    ++from;
                }
            }
            const Line *next = last ? nullptr : &lines.at(i + 1);
            // The pages the two lines are on: a spelling seen there settles a case.
            const LineJoin join = !next || next->standsForPage
                ? LineJoin::Break
                : lineJoin(own, lineText(*next),
                    next->page == line.page ? QStringList { pages.at(line.page) }
                                            : QStringList { pages.at(line.page), pages.at(next->page) });
            if (join != LineJoin::Break) {
                // Trailing spaces go first, so that the hyphen is the last character and the cut
                // below removes exactly that.
                while (!own.isEmpty() && own.back().isSpace())
                    own.chop(1);
                if (join == LineJoin::Hyphenated)
                    own.chop(1);
            }
            append(own, line.page, from, false);
            trimStart = join != LineJoin::Break;
            // A joined line gets no line feed. It always has a line after it, so the check for the
            // last line can be passed over.
            if (trimStart)
                continue;
        }
        if (last)
            break;
        // The line feed that ends the line, or the end of its page.
        const bool samePage = lines.at(i + 1).page == line.page && !line.standsForPage;
        // At a page's end the line feed points at the page's size, not the line's end, so pageEnd
        // finds it even after a dropped footer. With "Fin.", a line feed and "12", the size is 7
        // while the line ends at 4.
        append(u"\n", line.page, samePage ? line.to : m_pageSizes.at(line.page), true);
    }
}

ReadingText::Place ReadingText::place(int offset) const
{
    if (m_pageBases.isEmpty())
        return {};
    // An offset outside the text, including the one just past its last character, gives the end of
    // the last page.
    const int source = offset >= 0 && offset < m_sources.size()
        ? m_sources.at(offset)
        : m_pageBases.constLast() + m_pageSizes.constLast();
    // Finds the last page whose base is not beyond the position: with bases 0 and 11, position 10
    // is on page 0 and 11 on page 1.
    const int page
        = int(std::upper_bound(m_pageBases.cbegin(), m_pageBases.cend(), source) - m_pageBases.cbegin()) - 1;
    return { std::max(0, page), source - m_pageBases.at(std::max(0, page)) };
}

int ReadingText::offsetOf(Place place) const
{
    // A page before the first gives the start of the text, one past the last gives its end.
    if (place.page < 0 || place.page >= m_pageBases.size())
        return place.page < 0 ? 0 : size();
    const int source = m_pageBases.at(place.page) + std::clamp(place.offset, 0, m_pageSizes.at(place.page));
    // The first character at or after the place. A place inside something left out, such as a page
    // number, thus moves on to the next character kept, and one shared by several characters gives
    // the first of them.
    return int(std::lower_bound(m_sources.cbegin(), m_sources.cend(), source) - m_sources.cbegin());
}

int ReadingText::pageStart(int page) const
{
    // A dropped header does not matter: the search goes on to the first character kept after it.
    return offsetOf({ page, 0 });
}

int ReadingText::pageEnd(int page) const
{
    // For a page out of range start and end agree, so its span is empty.
    if (page < 0 || page >= m_pageSizes.size())
        return pageStart(page);
    // Usually the offset of the line feed that closes the page. Where a word runs over to the next
    // page there is none, and the first character of that page is found instead.
    return offsetOf({ page, m_pageSizes.at(page) });
}
