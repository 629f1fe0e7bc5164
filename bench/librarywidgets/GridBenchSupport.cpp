#include "GridBenchSupport.h"

#include "LirabelUI/library/widgets/LibraryGridView.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace GridBench {

WatchedApplication::WatchedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool WatchedApplication::notify(QObject *receiver, QEvent *event)
{
    if (m_depth > 0)
        return QApplication::notify(receiver, event);
    ++m_depth;
    QElapsedTimer timer;
    timer.start();
    const bool handled = QApplication::notify(receiver, event);
    const double ms = timer.nsecsElapsed() / 1e6;
    --m_depth;
    m_longest = std::max(m_longest, ms);
    if (ms > 1.0)
        m_long.append(ms);
    return handled;
}

void WatchedApplication::resetWatch()
{
    m_longest = 0;
    m_long.clear();
}

QList<double> WatchedApplication::eventsOver(double thresholdMs) const
{
    QList<double> over;
    for (double ms : m_long) {
        if (ms > thresholdMs)
            over.append(ms);
    }
    return over;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

Summary summarize(QList<double> milliseconds)
{
    Summary summary;
    if (milliseconds.isEmpty())
        return summary;
    std::sort(milliseconds.begin(), milliseconds.end());
    summary.count = int(milliseconds.size());
    summary.median = milliseconds[milliseconds.size() / 2];
    summary.p99 = milliseconds[std::min(milliseconds.size() - 1, qsizetype(milliseconds.size() * 0.99))];
    summary.max = milliseconds.last();
    summary.over16
        = int(std::count_if(milliseconds.cbegin(), milliseconds.cend(), [](double ms) { return ms > 16.0; }));
    return summary;
}

ScrollResult scrollToEnd(WatchedApplication &app, LibraryGridView *grid, int step,
    const std::function<bool()> &finished, int timeoutMs)
{
    ScrollResult result;
    QList<double> frames;
    QScrollBar *bar = grid->verticalScrollBar();
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    bool firstTick = true;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (!firstTick) {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            result.longestTickGapMs = std::max(result.longestTickGapMs, gap);
            if (gap > 33.0)
                ++result.tickGapsOver33;
        }
        firstTick = false;
        sinceTick.start();
        if (bar->value() < bar->maximum()) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(std::min(bar->value() + step, bar->maximum()));
            grid->viewport()->repaint();
            frames.append(frame.nsecsElapsed() / 1e6);
            return;
        }
        if (finished()) {
            result.reachedEnd = true;
            loop.quit();
            return;
        }
        ++result.waitingTicks;
        if (total.elapsed() > timeoutMs)
            loop.quit();
    });
    app.resetWatch();
    total.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    result.totalMs = total.nsecsElapsed() / 1e6;
    result.frames = summarize(frames);
    result.longEvents = app.eventsOver(16.0);
    result.longestEventMs = app.longestEventMs();
    return result;
}

void showUntilPainted(QWidget *window, QWidget *watched)
{
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    watched->installEventFilter(&watch);
    window->show();
    // The paint happens inside this turn; it ends once it is flushed.
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    watched->removeEventFilter(&watch);
}

QByteArray coverJpeg(int number)
{
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(number * 37 % 360, 160, 200));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

void printFrames(const char *label, const ScrollResult &result)
{
    const Summary &f = result.frames;
    std::printf(
        "%s: %d frames in %.1f s, frame work median %.2f ms, p99 %.2f ms, max %.2f ms, %d over 16 ms; "
        "%d frames waiting for a page; longest gap between frames %.1f ms (%d over 33 ms); "
        "longest GUI-thread event %.1f ms, %lld over 16 ms%s\n",
        label, f.count, result.totalMs / 1000.0, f.median, f.p99, f.max, f.over16, result.waitingTicks,
        result.longestTickGapMs, result.tickGapsOver33, result.longestEventMs,
        static_cast<long long>(result.longEvents.size()), result.reachedEnd ? "" : " (END NOT REACHED)");
}

} // namespace GridBench
