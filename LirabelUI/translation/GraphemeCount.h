#pragma once

#include <QString>
#include <QTextBoundaryFinder>

// User-perceived characters, as a reader counts them: "é" is one whether it
// is written as one code point or two.
inline int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
