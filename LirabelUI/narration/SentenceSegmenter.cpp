#include "LirabelUI/narration/SentenceSegmenter.h"

#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

const QSet<QString> &abbreviations()
{
    static const QSet<QString> set{
        QStringLiteral("mr"),   QStringLiteral("mrs"),    QStringLiteral("ms"),   QStringLiteral("dr"),
        QStringLiteral("prof"), QStringLiteral("pr"),     QStringLiteral("st"),   QStringLiteral("ste"),
        QStringLiteral("jr"),   QStringLiteral("sr"),     QStringLiteral("vs"),   QStringLiteral("inc"),
        QStringLiteral("ltd"),  QStringLiteral("co"),     QStringLiteral("corp"), QStringLiteral("fig"),
        QStringLiteral("no"),   QStringLiteral("vol"),    QStringLiteral("ed"),   QStringLiteral("cf"),
        QStringLiteral("al"),   QStringLiteral("approx"), QStringLiteral("mme"),  QStringLiteral("mlle"),
        QStringLiteral("m"),    QStringLiteral("me"),     QStringLiteral("éd"),   QStringLiteral("chap"),
        QStringLiteral("art"),  QStringLiteral("env"),    QStringLiteral("p"),    QStringLiteral("pp"),
    };
    return set;
}

// ICU's sentence pieces of text, trimmed, blanks dropped.
QStringList icuPieces(const QString &text, const QLocale &locale)
{
    QStringList pieces;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(icuLocale, status));
    if (U_FAILURE(status) || !iterator)
        return pieces;
    // Read-only alias: ICU walks the QString's own UTF-16 buffer.
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    iterator->setText(alias);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        const QString piece = QStringView(text).sliced(start, end - start).trimmed().toString();
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    return pieces;
}

} // namespace

bool SentenceSegmenter::isLoneAbbreviation(const QString &piece)
{
    if (!piece.endsWith(u'.') || piece.contains(u' '))
        return false;
    return abbreviations().contains(piece.chopped(1).toLower());
}

QStringList SentenceSegmenter::sentences(const QString &text, const QLocale &locale)
{
    const QStringList pieces = icuPieces(text, locale);
    if (pieces.isEmpty()) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QStringList() : QStringList{trimmed};
    }
    return mendAbbreviations(pieces);
}

QStringList SentenceSegmenter::mendAbbreviations(const QStringList &pieces)
{
    QStringList result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString sentence = pieces[i];
        const QString *current = &pieces[i];
        while (isLoneAbbreviation(*current) && i + 1 < pieces.size()) {
            ++i;
            current = &pieces[i];
            sentence += u' ';
            sentence += *current;
            if (!current->endsWith(u'.'))
                break;
        }
        result.append(sentence);
    }
    return result;
}
