/*
 * Generates text PDFs for the reader benchmarks, times repeated work and judges the result. One
 * writer asks a callback for each page's lines, and the numbered-line document is one such
 * callback. Command timing runs through the same median as in-process work; a failed command
 * yields -1, which the comparison turns into a failing verdict because it demands a reference time
 * above zero.
 */
#include "bench/reader/BenchSupport.h"

#include "bench/BenchReport.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <algorithm>
#include <vector>

namespace BenchSupport {

bool writeTextPdf(const QString &path, int pageCount, const std::function<QStringList(int)> &makePage)
{
    QPdfWriter writer(path);
    // At 72 dpi one painter unit is one point, so 45 lines starting at y 60 end at 60 + 14 * 44 =
    // 676 on a page 792 high.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            writer.newPage();
        const QStringList lines = makePage(page);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(54, 60 + 14.0 * i), lines[i]);
    }
    return painter.end();
}

bool writeNumberedLinesPdf(const QString &path, int pageCount)
{
    return writeTextPdf(path, pageCount, [](int page) {
        QStringList lines;
        for (int i = 0; i < 45; ++i)
            lines << QStringLiteral(
                "Page %1, ligne %2 : un texte assez long pour remplir la largeur de la page.")
                         .arg(page + 1)
                         .arg(i + 1);
        return lines;
    });
}

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1.0e6);
    }
    std::sort(times.begin(), times.end());
    // For 15 runs this is index 7, the middle one; an even count gives the upper of the two middle
    // times. runs must be at least 1.
    return times[times.size() / 2];
}

double medianCommandMs(int runs, const QString &program, const QStringList &arguments)
{
    bool failed = false;
    const double ms = medianMs(runs, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            failed = true;
    });
    return failed ? -1 : ms;
}

bool compare(const char *what, double oursMs, double theirsMs, double targetRatio)
{
    return BenchReport::line(what, BenchReport::ratio(oursMs, theirsMs),
        "<= " + BenchReport::number(targetRatio, 1) + "×", theirsMs > 0 && oursMs <= targetRatio * theirsMs);
}

} // namespace BenchSupport
