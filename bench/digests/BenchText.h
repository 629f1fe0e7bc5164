#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

// A book-like text of about size characters: sentences of varied length,
// gathered in paragraphs, or in a single paragraph when paragraphLength is 0.
inline QString benchBook(qsizetype size, int sentencesPerParagraph = 8)
{
    static const QStringList words { QStringLiteral("la"), QStringLiteral("maison"), QStringLiteral("était"),
        QStringLiteral("restée"), QStringLiteral("vide"), QStringLiteral("pendant"), QStringLiteral("des"),
        QStringLiteral("années"), QStringLiteral("sous"), QStringLiteral("le"), QStringLiteral("vent") };
    QString text;
    text.reserve(size + 200);
    int sentence = 0;
    while (text.size() < size) {
        QString line = QStringLiteral("Phrase");
        for (int w = 0; w < 6 + sentence % 11; ++w)
            line += QLatin1Char(' ') + words[(sentence + w) % words.size()];
        line += QLatin1Char('.');
        text += line;
        ++sentence;
        text += sentencesPerParagraph > 0 && sentence % sentencesPerParagraph == 0 ? QLatin1Char('\n')
                                                                                   : QLatin1Char(' ');
    }
    return text;
}

// The best of runs timings of work, in milliseconds.
inline double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}
