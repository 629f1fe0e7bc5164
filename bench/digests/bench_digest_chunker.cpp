// Times the chunker on a 3 MB book and a 200 KB single paragraph, and on
// each at half size: doubling the input must at most double the time (+20 %).
#include "BenchText.h"
#include "LirabelUI/digests/DigestChunker.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool measure(const char *what, const QString &half, const QString &full, int budget)
{
    const double halfTime = bestOf(5, [&] { chunkBookText(half, budget); });
    const double fullTime = bestOf(5, [&] { chunkBookText(full, budget); });
    const double ratio = fullTime / halfTime;
    std::printf("%s: %lld chars %.1f ms, %lld chars %.1f ms\n", what, qlonglong(half.size()), halfTime,
        qlonglong(full.size()), fullTime);
    return BenchReport::line(std::string("chunking, ") + what + ", time of twice the text / time of the text",
        BenchReport::number(ratio, 2), "<= 2.40", ratio <= 2.0 * 1.2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int budget = 23219; // the screen's budget less a French prompt
    bool ok = measure("book", benchBook(1'500'000), benchBook(3'000'000), budget);
    ok = measure("single paragraph", benchBook(100'000, 0), benchBook(200'000, 0), 2000) && ok;
    return ok ? 0 : 1;
}
