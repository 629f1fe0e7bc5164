#pragma once

#include "LirabelUI/core/TextRange.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// The sentences of a page text, each located in that text by UTF-16 offsets.
namespace NarrationText {

// One sentence as spoken (single spaces between words) and its place in the page text.
struct Sentence {
    QString text;
    TextRange range;

    bool operator==(const Sentence &) const = default;
};

// The sentences of a PDF page's text as it reads (words cut by a line's end
// whole again, running page numbers left out), each located in the page
// text, in order of position.
std::vector<Sentence> sentences(const QString &pageText, const QLocale &locale = QLocale());

// The sentences of text, its white space collapsed, each with its place in
// text itself.
std::vector<Sentence> sentencesIn(QStringView text, const QLocale &locale = QLocale());

// Where sentence occurs in pageText at or after the UTF-16 offset from, its words
// separated by any white space there; nothing when absent or from is not a
// character boundary.
std::optional<TextRange> range(const QString &sentence, const QString &pageText, qsizetype from);

} // namespace NarrationText
