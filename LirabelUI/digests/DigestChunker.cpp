#include "LirabelUI/digests/DigestChunker.h"

#include "LirabelUI/digests/TokenEstimate.h"
#include "LirabelUI/narration/SentenceSegmenter.h"

#include <QStringView>

#include <utility>

namespace {

// The chunk being filled, with its weight kept alongside so that no piece is
// ever measured twice.
class ChunkBuilder
{
public:
    explicit ChunkBuilder(qint64 limit)
        : m_limit(limit)
    {
    }

    // Closes the current chunk first when piece and its separator would overflow it.
    void append(QStringView piece, qint64 weight, QChar separator)
    {
        if (!m_text.isEmpty() && m_weight + weight + TokenEstimate::unitsPerCharacter > m_limit)
            close();
        if (!m_text.isEmpty()) {
            m_text += separator;
            m_weight += TokenEstimate::unitsPerCharacter;
        }
        m_text += piece;
        m_weight += weight;
    }

    // Closes the current chunk before a long paragraph when that paragraph would overflow it.
    void closeIfOverflowing(qint64 weight)
    {
        if (!m_text.isEmpty() && m_weight + weight + TokenEstimate::unitsPerCharacter > m_limit)
            close();
    }

    void close()
    {
        if (!m_text.isEmpty())
            m_chunks.append(std::exchange(m_text, QString()));
        m_weight = 0;
    }

    QStringList take()
    {
        close();
        return std::move(m_chunks);
    }

private:
    qint64 m_limit;
    QString m_text;
    qint64 m_weight = 0;
    QStringList m_chunks;
};

} // namespace

QStringList chunkBookText(const QString &text, int budget)
{
    if (TokenEstimate::tokens(text) <= budget)
        return { text };

    // The character limit of a budget (budget × 3.5, fraction dropped), in weight units.
    const qint64 limitCharacters = qint64(double(budget) * TokenEstimate::charactersPerToken);
    const qint64 limit = limitCharacters * TokenEstimate::unitsPerCharacter;
    ChunkBuilder chunk(limit);

    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView paragraph = QStringView(text).sliced(start, end - start);
        const qint64 weight = TokenEstimate::units(paragraph);
        chunk.closeIfOverflowing(weight);
        if (weight > limit) {
            // Only an over-long paragraph is cut, and only between sentences.
            for (const QString &sentence : SentenceSegmenter::sentences(paragraph.toString()))
                chunk.append(sentence, TokenEstimate::units(sentence), u' ');
        } else {
            chunk.append(paragraph, weight, u'\n');
        }
        start = end + 1;
    }
    return chunk.take();
}
