/*
 * Cuts text into sentences for narration, starting from ICU's sentence boundaries and repairing
 * the places where they split too early. Pieces are kept as half-open offsets into the original
 * text: they are trimmed, closing quotation marks go back to the piece they close, and then pieces
 * are grouped into sentences. The strings and the spans are both built from these groups, so they
 * agree in number and order. Already cut strings can go through the abbreviation step alone.
 */
#include "LirabelUI/narration/SentenceSegmenter.h"

#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <functional>
#include <memory>

namespace {

using Span = SentenceSegmenter::Span;

const QSet<QString> &abbreviations()
{
    // Entries are lower case and have no final dot, the form isLoneAbbreviation looks up; one
    // written as "Dr." would never match.
    static const QSet<QString> set {
        QStringLiteral("mr"),
        QStringLiteral("mrs"),
        QStringLiteral("ms"),
        QStringLiteral("dr"),
        QStringLiteral("prof"),
        QStringLiteral("pr"),
        QStringLiteral("st"),
        QStringLiteral("ste"),
        QStringLiteral("jr"),
        QStringLiteral("sr"),
        QStringLiteral("vs"),
        QStringLiteral("inc"),
        QStringLiteral("ltd"),
        QStringLiteral("co"),
        QStringLiteral("corp"),
        QStringLiteral("fig"),
        QStringLiteral("no"),
        QStringLiteral("vol"),
        QStringLiteral("ed"),
        QStringLiteral("cf"),
        QStringLiteral("al"),
        QStringLiteral("approx"),
        QStringLiteral("mme"),
        QStringLiteral("mlle"),
        QStringLiteral("m"),
        QStringLiteral("me"),
        QStringLiteral("éd"),
        QStringLiteral("chap"),
        QStringLiteral("art"),
        QStringLiteral("env"),
        QStringLiteral("p"),
        QStringLiteral("pp"),
    };
    return set;
}

QStringView spanText(const QString &text, Span span)
{
    // The view points into text, so text must outlive it, and the span must lie within its bounds.
    return QStringView(text).sliced(span.from, span.to - span.from);
}

// ICU's sentence pieces of text, trimmed, blanks dropped.
QList<Span> icuPieces(const QString &text, const QLocale &locale)
{
    QList<Span> pieces;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createSentenceInstance(icuLocale, status));
    // An empty list makes the callers fall back to the whole trimmed text as one sentence.
    if (U_FAILURE(status) || !iterator)
        return pieces;
    // Read-only alias: ICU walks the QString's own UTF-16 buffer.
    const icu::UnicodeString alias(
        false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    // The iterator reads this buffer without a copy, so text must stay unchanged until the loop
    // ends.
    iterator->setText(alias);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        // "Hi.  Yes. " is cut by ICU at 0, 5 and 10; trimming turns that into [0, 3) and [5, 9).
        // The offsets still refer to the untrimmed text.
        Span piece { start, end };
        while (piece.from < piece.to && text[piece.from].isSpace())
            ++piece.from;
        while (piece.to > piece.from && text[piece.to - 1].isSpace())
            --piece.to;
        if (piece.from < piece.to)
            pieces.append(piece);
    }
    return pieces;
}

bool isClosingGuillemetOrQuote(QChar c)
{
    return c == QChar(0x00BB) || c == QChar(0x201D) || c == QChar(0x203A);
}

// A closing quotation mark at text[at]: », ” and › always; a straight
// quote or ’ when no word follows it (before a word it opens one, or is an
// apostrophe).
bool closesQuote(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    if (isClosingGuillemetOrQuote(c))
        return true;
    if (c != QLatin1Char('"') && c != QChar(0x2019) && c != QLatin1Char('\''))
        return false;
    return at + 1 >= text.size() || !text[at + 1].isLetterOrNumber();
}

bool holdsAWord(QStringView text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

// ICU ends a sentence after "?" or "!" and the space before a closing
// mark ("« Vient-il ? »"): the mark, and any punctuation left alone after
// it, go back to the sentence they close.
void returnClosingMarks(const QString &text, QList<Span> &pieces)
{
    // Starts at 1 because a mark in the first piece has no sentence to return to. In "« Vient-il ?
    // »" the pieces [0, 12) and [13, 14) become [0, 14), and the emptied second one is removed.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        Span &piece = pieces[i];
        while (piece.from < piece.to && closesQuote(text, piece.from)) {
            pieces[i - 1].to = piece.from + 1;
            ++piece.from;
            while (piece.from < piece.to && text[piece.from].isSpace())
                ++piece.from;
        }
        // What follows the mark stays a piece of its own if it holds a word, as "demanda-t-il."
        // does after "»". A piece without a letter or digit, such as a lone "…", joins the one
        // before even when no mark was moved.
        if (piece.from < piece.to && holdsAWord(spanText(text, piece)))
            continue;
        if (piece.from < piece.to)
            pieces[i - 1].to = piece.to;
        // Stepping back offsets the loop's increment, so the piece that slides into this place is
        // examined too.
        pieces.removeAt(i--);
    }
}

// Whether a sentence ends with "?", "!" or "…", closing marks aside.
bool endsAskingOrCrying(QStringView sentence)
{
    qsizetype end = sentence.size();
    // Walks back over "»" and the space in "« Certaine ? »" to reach the "?". A text made only of
    // such characters ends at 0 and counts as neither.
    while (end > 0
        && (sentence[end - 1].isSpace() || isClosingGuillemetOrQuote(sentence[end - 1])
            || sentence[end - 1] == QLatin1Char('"') || sentence[end - 1] == QChar(0x2019)))
        --end;
    if (end == 0)
        return false;
    const QChar last = sentence[end - 1];
    return last == QLatin1Char('?') || last == QLatin1Char('!') || last == QChar(0x2026);
}

// The pieces each sentence is made of: a lone abbreviation holds the pieces
// after it; a piece that starts in lower case after "?" or "!" is the tag
// of the dialogue before ("« Êtes-vous certaine ? » demanda le contrôleur.").
QList<QList<qsizetype>> sentenceGroups(
    qsizetype count, const std::function<QString(qsizetype)> &pieceAt, bool withDialogueTags)
{
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < count; ++i) {
        QList<qsizetype> group { i };
        QString current = pieceAt(i);
        // "Dr." takes in "Smith came." and stops there, while "Prof.", "Dr.", "Martin came." chain
        // into one group. Moving i forward keeps the absorbed pieces from opening groups of their
        // own.
        while (SentenceSegmenter::isLoneAbbreviation(current) && i + 1 < count) {
            current = pieceAt(++i);
            group.append(i);
            if (!current.endsWith(QLatin1Char('.')))
                break;
        }
        const QString first = pieceAt(group.first());
        // front() needs a non-empty piece. Pieces from ICU are never empty here, and for strings
        // supplied by a caller withDialogueTags is false, so front() is not reached.
        if (withDialogueTags && !groups.isEmpty() && first.front().isLower()
            && endsAskingOrCrying(pieceAt(groups.last().last())))
            groups.last().append(group);
        else
            groups.append(group);
    }
    return groups;
}

QList<QList<Span>> sentencePieces(const QString &text, const QLocale &locale)
{
    QList<Span> pieces = icuPieces(text, locale);
    // Has to come before the grouping: a piece still starting with "»" would not be seen as lower
    // case, and its dialogue tag would become a separate sentence.
    returnClosingMarks(text, pieces);
    QList<QList<Span>> sentences;
    const auto groups = sentenceGroups(
        pieces.size(), [&](qsizetype i) { return spanText(text, pieces.at(i)).toString(); }, true);
    for (const QList<qsizetype> &group : groups) {
        QList<Span> sentence;
        for (const qsizetype i : group)
            sentence.append(pieces.at(i));
        sentences.append(sentence);
    }
    return sentences;
}

} // namespace

bool SentenceSegmenter::isLoneAbbreviation(const QString &piece)
{
    // The piece must be a single word with its dot, so "Dr." matches through "dr", while "the Dr."
    // does not because of the space.
    if (!piece.endsWith(u'.') || piece.contains(u' '))
        return false;
    return abbreviations().contains(piece.chopped(1).toLower());
}

QStringList SentenceSegmenter::sentences(const QString &text, const QLocale &locale)
{
    const QList<QList<Span>> found = sentencePieces(text, locale);
    if (found.isEmpty()) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QStringList() : QStringList { trimmed };
    }
    QStringList result;
    for (const QList<Span> &sentence : found) {
        QStringList pieces;
        for (const Span &piece : sentence)
            pieces.append(spanText(text, piece).toString());
        // Joined pieces get exactly one space between them, whatever the text had; spacing inside
        // a piece is kept.
        result.append(pieces.join(u' '));
    }
    return result;
}

QList<SentenceSegmenter::Span> SentenceSegmenter::sentenceSpans(const QString &text, const QLocale &locale)
{
    QList<Span> result;
    // A span runs from the first piece to the end of the last and so includes the original gap.
    // For "Dr.  Smith came." it covers both spaces, where sentences() returns one.
    for (const QList<Span> &sentence : sentencePieces(text, locale))
        result.append({ sentence.first().from, sentence.last().to });
    // Without any pieces the trimmed text is one span, and blank text gives none, matching the
    // fallback in sentences().
    if (result.isEmpty()) {
        Span whole { 0, text.size() };
        while (whole.from < whole.to && text[whole.from].isSpace())
            ++whole.from;
        while (whole.to > whole.from && text[whole.to - 1].isSpace())
            --whole.to;
        if (whole.from < whole.to)
            result.append(whole);
    }
    return result;
}

QStringList SentenceSegmenter::mendAbbreviations(const QStringList &pieces)
{
    QStringList result;
    // Dialogue tags are left alone here; only abbreviations are mended: "Dr.", "Smith came.", "He
    // sat." become "Dr. Smith came." and "He sat."
    for (const QList<qsizetype> &group : sentenceGroups(
             pieces.size(), [&](qsizetype i) { return pieces.at(i); }, false)) {
        QStringList parts;
        for (const qsizetype i : group)
            parts.append(pieces.at(i));
        result.append(parts.join(u' '));
    }
    return result;
}
