#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Cuts text into sentences with ICU's sentence rules for a locale, then joins
// back the cuts ICU makes after common abbreviations ("M.", "Dr.", "p.").
namespace SentenceSegmenter {

// The sentences of text in order, each trimmed and never empty.
QStringList sentences(const QString &text, const QLocale &locale = QLocale());

// Joins each lone abbreviation to the pieces that follow it (the mending step of sentences()).
QStringList mendAbbreviations(const QStringList &pieces);

// True when piece is an abbreviation standing alone ("Mme."), which must not end a sentence.
bool isLoneAbbreviation(const QString &piece);

} // namespace SentenceSegmenter
