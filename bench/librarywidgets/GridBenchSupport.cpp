/*
 * Measures how smoothly the library grid scrolls, timing GUI-thread events in the application
 * object and scroll frames in a timer callback. The scroll resets the application's watch, drives
 * the grid from an event loop of its own, then copies the watch's figures into its result beside
 * the summaries of its own frame lists. Wall time and thread CPU time are taken side by side, so a
 * busy thread can be told from one kept waiting. The other helpers show a window up to its first
 * paint, draw numbered covers and print the results.
 */
#include "GridBenchSupport.h"

#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "bench/BenchReport.h"

#include <QBuffer>
#include <QDirIterator>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace GridBench {

// Reads the CPU time of the calling thread, so only the difference between two readings on the
// same thread means anything. Time spent asleep or waiting for a core adds nothing. A reading of 2
// s and 500,000,000 ns gives 2500 ms.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

WatchedApplication::WatchedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

// Takes both clocks around the base dispatch and files the duration once the handlers have
// returned. Handlers that send events or run a nested loop come back in here with m_depth at 1 and
// are passed straight on, so their time is counted once, in the outer event.
bool WatchedApplication::notify(QObject *receiver, QEvent *event)
{
    if (m_depth > 0)
        return QApplication::notify(receiver, event);
    ++m_depth;
    QString className = QString::fromLatin1(receiver->metaObject()->className());
    if (receiver->parent())
        className
            += QStringLiteral(" in ") + QString::fromLatin1(receiver->parent()->metaObject()->className());
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    const bool handled = QApplication::notify(receiver, event);
    const double ms = timer.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpuStart;
    --m_depth;
    m_longest = std::max(m_longest, ms);
    // Only the pointer is compared: the receiver must not be dereferenced after its own event,
    // which may have deleted it.
    if (receiver != m_frameSource && ms > m_longestOther) {
        m_longestOther = ms;
        m_longestOtherName = QStringLiteral("event %1 to %2").arg(int(event->type())).arg(className);
    }
    // Shorter dispatches are not kept, so eventsOver() is complete only for thresholds of 1 ms or
    // more.
    if (ms > 1.0)
        m_long.append(ms);
    if (ms > 16.0) {
        // The receiver may be gone by now: only its class was read before.
        m_longNames.append(QStringLiteral("%1 ms (GUI thread on a core %2 ms) event %3 to %4")
                               .arg(ms, 0, 'f', 1)
                               .arg(cpuMs, 0, 'f', 1)
                               .arg(int(event->type()))
                               .arg(className));
        // A 40 ms dispatch that used 5 ms of CPU time is listed as a stall but not counted here.
        if (cpuMs > 16.0)
            ++m_longOnCore;
    }
    return handled;
}

void WatchedApplication::resetWatch()
{
    m_longest = 0;
    m_longestOther = 0;
    m_long.clear();
    m_longNames.clear();
    m_longOnCore = 0;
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

// Sorts its own copy of the list. An even count yields the upper of the two middle values, so 1,
// 2, 3, 4 gives 3; an empty list gives 0.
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
    // The index is rounded down: 200 timings give index 198, with one larger value above it, while
    // 50 give index 49, which is already the maximum.
    summary.p99 = milliseconds[std::min(milliseconds.size() - 1, qsizetype(milliseconds.size() * 0.99))];
    summary.max = milliseconds.last();
    summary.over16
        = int(std::count_if(milliseconds.cbegin(), milliseconds.cend(), [](double ms) { return ms > 16.0; }));
    return summary;
}

// Call this from outside any event handler: inside one, m_depth would already be 1 and the ticks
// would not be timed one by one.
ScrollResult scrollToEnd(WatchedApplication &app, LibraryGridView *grid, int step,
    const std::function<bool()> &finished, int timeoutMs)
{
    ScrollResult result;
    QList<double> frames;
    QList<double> cpuFrames;
    QScrollBar *bar = grid->verticalScrollBar();
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    bool firstTick = true;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        // The first tick has no predecessor, and sinceTick is not yet started, so no gap is taken
        // from it.
        if (!firstTick) {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            result.longestTickGapMs = std::max(result.longestTickGapMs, gap);
            if (gap > 33.0)
                ++result.tickGapsOver33;
        }
        firstTick = false;
        sinceTick.start();
        // The maximum is read again on each tick, because rows that arrive during the scroll can
        // raise it and turn a waiting tick back into a scrolling one.
        if (bar->value() < bar->maximum()) {
            QElapsedTimer frame;
            frame.start();
            const double cpuStart = threadCpuMs();
            // The last step is cut to the range: at 950 of 1000, a step of 120 lands on 1000.
            bar->setValue(std::min(bar->value() + step, bar->maximum()));
            // repaint() paints before it returns, so the frame's timing includes the painting;
            // update() would leave that to a later event.
            grid->viewport()->repaint();
            frames.append(frame.nsecsElapsed() / 1e6);
            cpuFrames.append(threadCpuMs() - cpuStart);
            return;
        }
        // Asked only at the bottom of the current range, so the end is recognised at the earliest
        // one tick after the last scrolling step.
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
    // The timeout callback runs inside the ticker's own timer event, which is how the watch
    // separates the frames from other events.
    app.setFrameSource(&ticker);
    total.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    result.totalMs = total.nsecsElapsed() / 1e6;
    result.frames = summarize(frames);
    result.cpuFrames = summarize(cpuFrames);
    result.longEventsOnCore = app.longEventsOnCore();
    result.longEvents = app.eventsOver(16.0);
    result.longestEventMs = app.longestEventMs();
    result.longestOtherEventMs = app.longestOtherEventMs();
    result.longestOtherEventName = app.longestOtherEventName();
    // The ticker dies with this function, so the application must not keep its address.
    app.setFrameSource(nullptr);
    result.longEventNames = app.longEventNames();
    return result;
}

// The loop has no time limit, so watched must be something that gets painted when window is shown.
// For a scroll area that is its viewport, which receives the paint events.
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
    // Installed before show(), so that the first paint cannot slip past; the filter returns false
    // to let the widget still handle it.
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
    // Steps of 37 degrees keep neighbouring covers apart in hue, wrapping at 360: number 1 gets
    // 37, number 10 gets 370 - 360 = 10.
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
        "longest GUI-thread event %.1f ms (outside the frames %.1f ms), %lld over 16 ms%s\n",
        label, f.count, result.totalMs / 1000.0, f.median, f.p99, f.max, f.over16, result.waitingTicks,
        result.longestTickGapMs, result.tickGapsOver33, result.longestEventMs, result.longestOtherEventMs,
        static_cast<long long>(result.longEvents.size()), result.reachedEnd ? "" : " (END NOT REACHED)");
    std::printf(
        "  measured by the GUI thread's own CPU time: frame work p99 %.2f ms, max %.2f ms, %d over 16 ms; "
        "%d events over 16 ms\n",
        result.cpuFrames.p99, result.cpuFrames.max, result.cpuFrames.over16, result.longEventsOnCore);
    std::printf("  longest event outside the frames: %s\n", qPrintable(result.longestOtherEventName));
    for (const QString &name : result.longEventNames.mid(0, 12))
        std::printf("    stall: %s\n", qPrintable(name));
    // A scroll that timed out fails the target even with a good p99, since its frames do not cover
    // the whole grid.
    BenchReport::line(std::string(label) + ", frame work p99", BenchReport::number(f.p99, 2, "ms"),
        "<= 16 ms", f.p99 <= 16 && result.reachedEnd);
}

void printProgressionLookups(
    LibraryView *view, ReadingLocationStore &locations, const QString &positionsFolder)
{
    // Both ends are included, so rows 10 to 33 are 24 cards. After a scroll these are the cards at
    // the bottom.
    const auto [first, last] = view->grid()->visibleRows();
    QElapsedTimer lookups;
    lookups.start();
    int found = 0;
    for (int row = first; row <= last; ++row)
        found += locations.latest(view->gridModel()->book(row).id).has_value() ? 1 : 0;
    const double lookupMs = lookups.nsecsElapsed() / 1e6;
    // Listed after the lookups, so that directory entries it brings into the file system cache
    // cannot speed them up.
    QElapsedTimer listing;
    listing.start();
    int files = 0;
    for (QDirIterator names(positionsFolder, QDir::Files); names.hasNext(); names.next())
        ++files;
    std::printf(
        "progression lookups of the %d visible cards: %.2f ms (%d with a position), from the folder's "
        "index; one listing of the %d position files alone takes %.2f ms\n",
        last - first + 1, lookupMs, found, files, listing.nsecsElapsed() / 1e6);
}

} // namespace GridBench
