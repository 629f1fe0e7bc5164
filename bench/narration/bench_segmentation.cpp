// Times sentence location on generated page texts of 100,000 and 200,000
// characters; the second should take about twice as long as the first (at
// most 2.4 times: linear, with 20 % for noise).
#include "LirabelUI/narration/NarrationText.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Builds random French-like text, splits it into sentences several times and compares the median
// times for two lengths. The fixed seed repeats the same word sequence on each call, so the longer
// text begins like the shorter one and the ratio reflects length rather than content. The exit
// code is 0 when that ratio is at most 2.4.
QString pageText(qsizetype length)
{
    // Several entries hold a full stop that ends no sentence, such as "M.", "p." and "3.5".
    const QStringList words{"le",     "chat",  "dort",  "M.",  "Dupont", "été", "prêt", "à",
                            "l'école", "p.",   "12",    "Dr.", "Martin", "(1)", "3.5", "très"};
    QRandomGenerator random(42);
    QString text;
    text.reserve(length + 64);
    int inSentence = 0;
    // The last word and its separator may pass the length by up to 9 characters, well within the
    // 64 reserved.
    while (text.size() < length) {
        text += words[random.bounded(int(words.size()))];
        ++inSentence;
        // A sentence has at least seven words, then ends with a chance of one in five after each.
        if (inSentence > 6 && random.bounded(5) == 0) {
            text += random.bounded(3) == 0 ? QStringLiteral(" ?\n") : QStringLiteral(". ");
            inSentence = 0;
        } else {
            text += random.bounded(12) == 0 ? u'\n' : u' ';
        }
    }
    return text;
}

// Needs at least one run; sentences keeps the count from the last one.
double medianMilliseconds(const QString &text, int runs, size_t &sentences)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        sentences = NarrationText::sentences(text, QLocale("fr_FR")).size();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    size_t count = 0;
    medianMilliseconds(pageText(20000), 2, count); // warm-up: ICU data, regex engine
    const double small = medianMilliseconds(pageText(100000), 7, count);
    out << "NarrationText::sentences, 100000 chars: " << small << " ms (" << count << " sentences)\n";
    const double large = medianMilliseconds(pageText(200000), 7, count);
    out << "NarrationText::sentences, 200000 chars: " << large << " ms (" << count << " sentences)\n";
    out.flush();
    return BenchReport::line("sentences of 200000 chars / of 100000 chars",
               BenchReport::number(large / small, 2), "<= 2.40", large / small <= 2.4)
        ? 0
        : 1;
}
