#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

class LibraryGridView;
class LibraryView;
class ReadingLocationStore;
class QWidget;

// What the library-grid benchmarks share: an application that times every
// event it dispatches on the GUI thread, the paced scroll from top to
// bottom, and the summary of a list of timings.
namespace GridBench {

// Times each event the GUI thread dispatches from its event loop (nested
// sends count within their outer event), so any stall shows, whatever caused it.
class WatchedApplication : public QApplication
{
public:
    WatchedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Starts a new watch: forgets what was dispatched before.
    void resetWatch();
    // The durations of the dispatched events over thresholdMs since the last reset.
    QList<double> eventsOver(double thresholdMs) const;
    // The longest dispatch since the last reset.
    double longestEventMs() const { return m_longest; }
    // The longest one not sent to frameSource (pages, covers, progress arriving).
    double longestOtherEventMs() const { return m_longestOther; }
    QString longestOtherEventName() const { return m_longestOtherName; }
    // The object whose events are the frames themselves.
    void setFrameSource(QObject *source) { m_frameSource = source; }
    // What the dispatches over 16 ms were: "<ms> ms <event type> to <receiver class>".
    QStringList longEventNames() const { return m_longNames; }
    // How many of them kept the GUI thread on a core over 16 ms (its own CPU
    // time: the rest of a long dispatch was waiting for a core).
    int longEventsOnCore() const { return m_longOnCore; }

private:
    int m_depth = 0;
    double m_longest = 0;
    double m_longestOther = 0;
    QString m_longestOtherName;
    QObject *m_frameSource = nullptr;
    QList<double> m_long; // over 1 ms
    QStringList m_longNames;
    int m_longOnCore = 0;
};

struct Summary {
    int count = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
    int over16 = 0;
};
Summary summarize(QList<double> milliseconds);
double median(QList<double> values);

struct ScrollResult {
    Summary frames; // the work of each frame that scrolled: scroll, layout, paint
    Summary cpuFrames; // the same, in the GUI thread's own CPU time
    int waitingTicks = 0; // frames with nothing to scroll (a page still loading)
    double longestTickGapMs = 0; // from one frame's start to the next
    int tickGapsOver33 = 0; // a whole frame missed: the GUI thread was busy
    QList<double> longEvents; // dispatches over 16 ms during the scroll
    QStringList longEventNames;
    int longEventsOnCore = 0;
    double longestEventMs = 0;
    double longestOtherEventMs = 0;
    QString longestOtherEventName;
    double totalMs = 0;
    bool reachedEnd = false;
};

// Scrolls the grid from its top to its bottom by step pixels per frame, one
// frame every 16 ms driven by the event loop (so pages, covers and progress
// arrive between frames as they would on screen), each frame painted at once.
// Ends at the bottom once finished() says nothing more is coming, or after timeoutMs.
ScrollResult scrollToEnd(WatchedApplication &app, LibraryGridView *grid, int step,
    const std::function<bool()> &finished, int timeoutMs);

// Shows window and runs the event loop until watched has been painted once.
void showUntilPainted(QWidget *window, QWidget *watched);

// A JPEG cover of 300 × 450 pixels, coloured and numbered after number.
QByteArray coverJpeg(int number);

// Prints one line: "<label>: N frames, median, p99, max, over 16 ms".
void printFrames(const char *label, const ScrollResult &result);

// Times the progression lookups of the visible cards, and one listing of the
// positions folder beside them, and prints both.
void printProgressionLookups(
    LibraryView *view, ReadingLocationStore &locations, const QString &positionsFolder);

} // namespace GridBench
