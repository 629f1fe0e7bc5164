#include "LirabelUI/narration/NarrationText.h"

#include "LirabelPlatform/pdf/ReadingText.h"
#include "LirabelUI/narration/SentenceSegmenter.h"

#include <QStringList>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

QStringList words(QStringView text)
{
    QStringList result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            result.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

// Tells whether UTF-16 offsets of one page text fall between user-perceived
// characters; made once per page so every check stays local.
class CharacterBoundaries
{
public:
    explicit CharacterBoundaries(const QString &text)
        : m_alias(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()))
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_iterator.reset();
        else
            m_iterator->setText(m_alias);
        m_size = text.size();
    }

    bool isBoundary(qsizetype offset) const
    {
        if (offset == 0 || offset == m_size)
            return true;
        return m_iterator && m_iterator->isBoundary(int32_t(offset));
    }

private:
    icu::UnicodeString m_alias;
    std::unique_ptr<icu::BreakIterator> m_iterator;
    qsizetype m_size = 0;
};

// The leftmost place at or after from where the words follow one another
// separated by white space: what the pattern word\s+word\s+... would match,
// found without a regular expression, whose engine validates the whole page
// text on every search and would make locating a page's sentences quadratic.
std::optional<TextRange> findWords(QStringView text, const QStringList &sentenceWords, qsizetype from)
{
    const QString &first = sentenceWords.first();
    for (qsizetype start = text.indexOf(first, from); start >= 0; start = text.indexOf(first, start + 1)) {
        qsizetype position = start + first.size();
        bool matched = true;
        for (qsizetype w = 1; w < sentenceWords.size() && matched; ++w) {
            const qsizetype spaceStart = position;
            while (position < text.size() && text[position].isSpace())
                ++position;
            matched = position > spaceStart && text.sliced(position).startsWith(sentenceWords[w]);
            position += sentenceWords[w].size();
        }
        if (matched)
            return TextRange{start, position};
    }
    return std::nullopt;
}

std::optional<TextRange> search(const QString &sentence, const QString &pageText, qsizetype from,
                                const CharacterBoundaries &boundaries)
{
    const QStringList sentenceWords = words(sentence);
    if (sentenceWords.isEmpty() || from < 0 || from > pageText.size())
        return std::nullopt;
    if (!boundaries.isBoundary(from))
        return std::nullopt;
    return findWords(pageText, sentenceWords, from);
}

} // namespace

std::optional<TextRange> NarrationText::range(const QString &sentence, const QString &pageText, qsizetype from)
{
    return search(sentence, pageText, from, CharacterBoundaries(pageText));
}

std::vector<NarrationText::Sentence> NarrationText::sentencesIn(QStringView text, const QLocale &locale)
{
    // The words joined by single spaces, each character of that remembering
    // where it is in text (a joining space, where the white space began).
    QString collapsed;
    QList<int> origins;
    collapsed.reserve(text.size());
    origins.reserve(text.size());
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (!space && start < 0) {
            start = i;
            if (!collapsed.isEmpty()) {
                collapsed.append(u' ');
                origins.append(int(i - 1));
            }
        } else if (space && start >= 0) {
            collapsed.append(text.sliced(start, i - start));
            for (qsizetype j = start; j < i; ++j)
                origins.append(int(j));
            start = -1;
        }
    }
    std::vector<Sentence> result;
    for (const SentenceSegmenter::Span &span : SentenceSegmenter::sentenceSpans(collapsed, locale)) {
        result.push_back({ collapsed.sliced(span.from, span.to - span.from),
            TextRange { origins.at(span.from), origins.at(span.to - 1) + 1 } });
    }
    return result;
}

std::vector<NarrationText::Sentence> NarrationText::sentences(const QString &pageText, const QLocale &locale)
{
    const ReadingText reading({ pageText });
    std::vector<Sentence> result = sentencesIn(reading.text(), locale);
    for (Sentence &sentence : result) {
        const int last = int(sentence.range.upper) - 1;
        sentence.range
            = TextRange { reading.place(int(sentence.range.lower)).offset, reading.place(last).offset + 1 };
    }
    return result;
}
