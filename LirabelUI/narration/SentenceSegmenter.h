#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// Cuts text into sentences with ICU's sentence rules for a locale, then joins
// back the cuts ICU makes after common abbreviations ("M.", "Dr.", "p."),
// before a closing quotation mark ("? »") and before a dialogue tag ("« Êtes-
// vous certaine ? » demanda le contrôleur."): no sentence starts with a
// closing mark or with the words that say who spoke.
namespace SentenceSegmenter {

// Where a sentence is in the text: [from, to), trimmed.
struct Span {
    qsizetype from = 0;
    qsizetype to = 0;

    bool operator==(const Span &) const = default;
};

// The sentences of text in order, each trimmed and never empty; the pieces
// a sentence is mended from are joined by one space.
QStringList sentences(const QString &text, const QLocale &locale = QLocale());

// The same sentences as places in text.
QList<Span> sentenceSpans(const QString &text, const QLocale &locale = QLocale());

// Joins each lone abbreviation to the pieces that follow it (the mending step of sentences()).
QStringList mendAbbreviations(const QStringList &pieces);

// True when piece is an abbreviation standing alone ("Mme."), which must not end a sentence.
bool isLoneAbbreviation(const QString &piece);

} // namespace SentenceSegmenter
