#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The text of consecutive PDF pages as it is read: the words a hyphen cut at
// a line's end made whole again, a running header's or footer's page number
// left out, each character of the result pointing back to the page character
// it came from. Listening, the bilingual page, passage translation, digests
// and the page a screen reader reads all read through it, while locators,
// highlights and selections keep the page's own offsets.
class ReadingText
{
public:
    // What a line's end becomes between a line and the next.
    enum class LineJoin {
        Break, // a line end, read as white space
        Hyphenated, // "châtai-" + "gnes": the hyphen and the line end go
        Compound, // "Êtes-" + "vous": the hyphen is the word's own, the line end goes
    };

    // A character of a page: the page's index among those given and an offset in its text.
    struct Place {
        int page = 0;
        int offset = 0;

        bool operator==(const Place &) const = default;
    };

    ReadingText() = default;

    // The reading text of consecutive pages' texts (lines ending with line
    // feeds, as PageText gives them). A page left without any text reads as
    // emptyPageText, which points at the page's start; pages follow one
    // another with a line feed that points at the end of the page before,
    // unless a hyphenated word joins them.
    explicit ReadingText(const QStringList &pages, const QString &emptyPageText = QString());

    // The reading text of a passage (a selection's lines joined by line
    // feeds): hyphenated words joined, nothing else left out.
    static ReadingText ofPassage(const QString &passage);

    const QString &text() const { return m_text; }
    int size() const { return int(m_text.size()); }
    int pageCount() const { return int(m_pageSizes.size()); }

    // Where the character at offset comes from; past the end, the end of the
    // last page.
    Place place(int offset) const;

    // The offset of the first character read from the page at place or
    // after it: a character left out reads as the one after it.
    int offsetOf(Place place) const;

    // Whether a page reads as the words given for a page without text.
    bool readsAsWords(int page) const { return m_standIns.value(page); }

    // Where a page's own characters begin and end in the text (the line feed
    // that follows a page is not its own).
    int pageStart(int page) const;
    int pageEnd(int page) const;

    // Whether a line ending with line and followed by next joins it, as
    // poppler's text output joins a hyphenated line end, except where the
    // hyphen belongs to the word: a compound, an inverted pronoun
    // ("Êtes-vous", "a-t-il"), numbers ("vingt-deux"), a next line starting
    // with a capital or a digit. A dash set apart by spaces is no hyphen.
    // context holds the text around (the pages of the two lines), where a
    // word seen whole or hyphenated elsewhere settles the case.
    static LineJoin lineJoin(QStringView line, QStringView next, const QStringList &context = {});

    // What is said for a page without text (a picture or a scan).
    static QString wordsForAPageWithoutText();

    // A running header's or footer's page number: "12", "Page 12", "p. 12",
    // "12 / 30", "12 sur 30", "– 12 –" or a roman numeral ("xii").
    static bool isPageNumber(QStringView line);

private:
    struct Line {
        int page;
        int from; // offsets in the page's text, the line feed excluded
        int to;
        bool standsForPage = false; // the words said for a page without text
    };

    static QList<Line> linesOf(const QString &text, int page);
    // Appends characters read from a page, from offset on (or all pointing
    // at offset, for what stands for a line's end or a whole page).
    void append(QStringView characters, int page, int offset, bool pointsAtOne);
    void appendLines(const QStringList &pages, const QList<Line> &lines, const QString &emptyPageText);

    QString m_text;
    // For each character, its place as an offset into all pages' texts laid
    // end to end (each page's text followed by one more offset for its end).
    QList<int> m_sources;
    QList<int> m_pageSizes;
    QList<int> m_pageBases; // where each page begins in that laying end to end
    QList<bool> m_standIns;
};
