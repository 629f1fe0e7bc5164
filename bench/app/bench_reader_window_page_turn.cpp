// Turning pages in the reader as the application assembles it: the book
// opened from the library grid of the main window at 1280×800, a generated
// 1,000-page text PDF at page 500, Page Down posted to the focused page 40
// times 300 ms apart, in four configurations (translation pane closed and
// open, listening off and on). Measured: from the key posted to the end of
// the reader window's first frame (painted and flushed) that shows the new
// page with its rendered tiles. Targets: median within one frame (16 ms),
// 90th percentile ≤ 20 ms. Each configuration also names the GUI thread's
// longest event handlers over its turns.
// Then random jumps through the controller's go-to-page: from the page's last
// tile handed back to the GUI thread to that paint (target one frame).
// Last, a generated image PDF of about 100 MB paged through 50 pages: the
// process's PSS (target: no more than Evince's, measured the same way) and
// its growth over the 50 pages.
#include "bench/BenchImagePdf.h"
#include "bench/BenchReport.h"
#include "bench/reader/BenchSupport.h"

#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/PdfTileRenderer.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "tests/app/ReaderJourney.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Evince's PSS after 50 Page Down through a 100 MB image PDF at 1280×800, as
// measured when page turning was looked into (Evince 43 reached 91 to 100 MiB).
constexpr double evincePssMiB = 91.0;
constexpr int turnsPerConfiguration = 40;

// Watches the reader's frames: the moment one ends (painted and flushed to
// the window's backing store) whose paint of the page view showed the target
// page with every tile rendered, and the moment the renderer last handed
// tiles back to the GUI thread.
class FrameProbe : public QObject
{
public:
    explicit FrameProbe(PdfView *view)
        : m_view(view)
    {
        m_view->viewport()->installEventFilter(this);
        m_view->window()->installEventFilter(this);
        qApp->installEventFilter(this);
    }

    void expect(int page)
    {
        m_target = page;
        m_shownAt = -1;
        m_lastTileAt = -1;
        m_painted = false;
    }
    bool shown() const { return m_shownAt >= 0; }
    qint64 shownAt() const { return m_shownAt; }
    qint64 lastTileAt() const { return m_lastTileAt; }
    qint64 now() const { return m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_view) // the reader closed
            return false;
        if (event->type() == QEvent::MetaCall && qobject_cast<PdfTileRenderer *>(watched) && m_shownAt < 0)
            m_lastTileAt = now();
        if (watched == m_view->viewport() && event->type() == QEvent::Paint && !m_inPaint) {
            m_painted = m_painted || (m_view->currentPage() == m_target && m_view->isPageReady(m_target));
            if (qEnvironmentVariableIsSet("PAINT_TRACE")) {
                m_inPaint = true;
                const qint64 start = now();
                QCoreApplication::sendEvent(watched, event);
                std::printf("page paint %.1f ms\n", double(now() - start) / 1e6);
                m_inPaint = false;
                return true;
            }
        }
        if (watched != m_view->window() || event->type() != QEvent::UpdateRequest || m_framing)
            return false;
        // Deliver the frame here, so the time taken is that of its end.
        m_framing = true;
        const qint64 start = now();
        QCoreApplication::sendEvent(watched, event);
        if (qEnvironmentVariableIsSet("PAINT_TRACE"))
            std::printf("frame %.1f ms\n", double(now() - start) / 1e6);
        m_framing = false;
        if (m_painted && m_shownAt < 0)
            m_shownAt = now();
        return true;
    }

private:
    QPointer<PdfView> m_view;
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    int m_target = -1;
    qint64 m_shownAt = -1;
    qint64 m_lastTileAt = -1;
    bool m_painted = false;
    bool m_framing = false;
    bool m_inPaint = false;
};

// Times every event the GUI thread handles (the outermost only), so each
// configuration names what kept the thread busy longest.
class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_tracing)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const QByteArray name = QByteArray(receiver->metaObject()->className()) + ' '
            + receiver->objectName().left(4).toUtf8() + ' ' + QByteArray::number(int(event->type()));
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (ms >= 4) {
            Slow &slow = m_slow[name];
            ++slow.count;
            slow.longest = std::max(slow.longest, ms);
        }
        return handled;
    }

    void startTrace()
    {
        m_slow.clear();
        m_tracing = true;
    }

    // The handlers that took 4 ms or more, the longest first.
    void printTrace(const char *what)
    {
        m_tracing = false;
        QList<std::pair<QByteArray, Slow>> sorted;
        for (auto it = m_slow.cbegin(); it != m_slow.cend(); ++it)
            sorted.append({ it.key(), it.value() });
        std::sort(sorted.begin(), sorted.end(),
            [](const auto &a, const auto &b) { return a.second.longest > b.second.longest; });
        for (qsizetype i = 0; i < std::min<qsizetype>(4, sorted.size()); ++i)
            std::printf("   %s: GUI thread busy %.1f ms at most in %s (event type) %d times >= 4 ms\n", what,
                sorted[i].second.longest, sorted[i].first.constData(), sorted[i].second.count);
    }

private:
    struct Slow {
        int count = 0;
        double longest = 0;
    };
    QHash<QByteArray, Slow> m_slow;
    int m_depth = 0;
    bool m_tracing = false;
};

TracingApplication *tracer()
{
    return static_cast<TracingApplication *>(QCoreApplication::instance());
}

void waitMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

bool waitUntil(FrameProbe &probe, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!probe.shown() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return probe.shown();
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * q))];
}

// The times, in ms, from Page Down posted to the new page painted.
std::vector<double> turnPages(PdfView *view, FrameProbe &probe, int turns)
{
    std::vector<double> times;
    for (int i = 0; i < turns; ++i) {
        waitMs(300);
        const int target = std::min(view->currentPage() + 1, view->document()->pageCount() - 1);
        probe.expect(target);
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : view;
        const qint64 posted = probe.now();
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
        QCoreApplication::postEvent(
            focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier));
        if (!waitUntil(probe, 10000))
            return {};
        times.push_back(double(probe.shownAt() - posted) / 1e6);
    }
    return times;
}

// The proportional set size of this process, in MiB.
double pssMiB()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

struct Opened {
    std::unique_ptr<LirabelApplication> app;
    std::unique_ptr<MainWindow> window;
    ReaderView *reader = nullptr;
};

// The application with one book in its library, opened from the grid.
bool openFromGrid(Opened &opened, const QString &root, const QString &pdf)
{
    opened.app = std::make_unique<LirabelApplication>(
        std::make_unique<QSettings>(root + QStringLiteral("/defaults.ini"), QSettings::IniFormat));
    opened.app->settings()->setHasCompletedWelcome(true);
    MainWindow::Options options;
    options.checkForUpdates = false;
    opened.window = std::make_unique<MainWindow>(opened.app.get(), options);
    opened.window->resize(1280, 800);
    QSignalSpy started(opened.window.get(), &MainWindow::startupFinished);
    opened.window->show();
    if (started.isEmpty() && !started.wait(60000))
        return false;
    opened.window->openFiles({ pdf });
    opened.reader = AppTestSupport::openOnlyBook(*opened.window);
    if (!opened.reader)
        return false;
    opened.reader->resize(1280, 800);
    return true;
}

// The same, saying so in a FAIL line for what when the book does not open.
bool open(Opened &opened, const QString &root, const QString &pdf, const char *what)
{
    if (openFromGrid(opened, root, pdf))
        return true;
    std::printf("FAIL %s: the book did not open from the grid\n", what);
    return false;
}

void close(Opened &opened)
{
    if (opened.reader)
        opened.reader->reject();
    waitMs(200);
    opened.window.reset();
    opened.app.reset();
}

// Shows a page and lets the view draw it and the pages around it.
bool settleOn(PdfView *view, PDFController *controller, FrameProbe &probe, int page)
{
    probe.expect(page);
    controller->goTo(page);
    view->viewport()->update();
    if (!waitUntil(probe, 10000))
        return false;
    waitMs(1000);
    return true;
}

bool turnsInEveryConfiguration(const QString &root, const QString &pdf)
{
    Opened opened;
    if (!open(opened, root, pdf, "reader page turn"))
        return false;
    ReaderView *reader = opened.reader;
    PdfView *view = reader->pdfReader()->pdfView();
    PDFController *controller = reader->pdfReader()->controller();
    FrameProbe probe(view);
    view->setFocus();
    bool pass = true;
    struct Configuration {
        const char *name;
        bool pane;
        bool listening;
    };
    const Configuration configurations[] = {
        { "pane closed, not listening", false, false },
        { "pane open, not listening", true, false },
        { "pane closed, listening", false, true },
        { "pane open, listening", true, true },
    };
    std::vector<double> frames;
    for (const Configuration &configuration : configurations) {
        if (configuration.pane != reader->showingBilingual())
            reader->toggleBilingual();
        const bool listening = reader->listening()->narration() != nullptr;
        if (configuration.listening && !listening)
            reader->startListening(ReaderNarration::Language::original);
        else if (!configuration.listening && listening)
            reader->listening()->close();
        if (!settleOn(view, controller, probe, 499)) {
            std::printf("FAIL reader page turn (%s): page 500 never painted\n", configuration.name);
            return false;
        }
        view->setFocus();
        tracer()->startTrace();
        const std::vector<double> times = turnPages(view, probe, turnsPerConfiguration);
        tracer()->printTrace(configuration.name);
        if (times.empty()) {
            std::printf("FAIL reader page turn (%s): a turned page was never painted\n", configuration.name);
            return false;
        }
        frames.insert(frames.end(), times.begin(), times.end());
        using namespace BenchReport;
        const double median = quantile(times, 0.5);
        const double p90 = quantile(times, 0.9);
        const std::string what = std::string("key to page painted, ") + configuration.name;
        pass = line(what + ", median", number(median, 1, "ms"), "<= 16 ms, one frame", median <= 16) && pass;
        pass = line(what + ", 90th percentile", number(p90, 1, "ms"), "<= 20 ms", p90 <= 20) && pass;
        std::printf("   %s: longest %.1f ms over %d turns\n", configuration.name, quantile(times, 1.0),
            int(times.size()));
    }
    if (reader->listening()->narration())
        reader->listening()->close();
    if (reader->showingBilingual())
        reader->toggleBilingual();

    // Random jumps, each once the reader rests on its page.
    QRandomGenerator random(35);
    std::vector<double> afterRendered;
    std::vector<double> wholeJumps;
    for (int i = 0; i < 15; ++i) {
        waitMs(500);
        const int page = 100 + int(random.bounded(800));
        probe.expect(page);
        const qint64 asked = probe.now();
        controller->goTo(page);
        if (!waitUntil(probe, 10000) || probe.lastTileAt() < 0) {
            std::printf("FAIL random page: page %d never painted\n", page + 1);
            return false;
        }
        afterRendered.push_back(double(probe.shownAt() - probe.lastTileAt()) / 1e6);
        wholeJumps.push_back(double(probe.shownAt() - asked) / 1e6);
    }
    using namespace BenchReport;
    std::printf("   random page: jump to page painted %.1f ms median (rendering included)\n",
        quantile(wholeJumps, 0.5));
    const double jumpMedian = quantile(afterRendered, 0.5);
    const double jumpWorst = quantile(afterRendered, 1.0);
    pass = line("random page, rendered to painted, median", number(jumpMedian, 1, "ms"),
               "<= 16 ms, one frame", jumpMedian <= 16)
        && pass;
    pass = line("random page, rendered to painted, longest", number(jumpWorst, 1, "ms"),
               "<= 16 ms, one frame", jumpWorst <= 16)
        && pass;
    close(opened);
    return pass;
}

bool memoryOverImagePages(const QString &root, const QString &pdf)
{
    Opened opened;
    if (!open(opened, root, pdf, "image PDF memory"))
        return false;
    PdfView *view = opened.reader->pdfReader()->pdfView();
    FrameProbe probe(view);
    if (!settleOn(view, opened.reader->pdfReader()->controller(), probe, 0))
        return false;
    view->setFocus();
    const double before = pssMiB();
    const std::vector<double> times = turnPages(view, probe, 50);
    waitMs(1000);
    const double after = pssMiB();
    using namespace BenchReport;
    std::printf("   image PDF: key to page painted %.1f ms median, %.1f ms at the 90th percentile\n",
        quantile(times, 0.5), quantile(times, 0.9));
    bool pass = line("image PDF, PSS after 50 pages", number(after, 1, "MiB"),
        "<= " + number(evincePssMiB, 0, "MiB") + ", Evince's", after > 0 && after <= evincePssMiB);
    pass = line("image PDF, PSS growth over 50 pages", number(after - before, 1, "MiB"), "<= 16 MiB",
               after - before <= 16)
        && pass;
    close(opened);
    return pass;
}

// Runs the memory part in a process of its own, so nothing the rest of the
// benchmark allocated (the PDFs written, the text book) counts in its PSS.
bool memoryInOwnProcess(const QString &root, const QString &pdf)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    for (const char *name : { "DATA", "CACHE", "CONFIG" })
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)),
            root + QLatin1Char('/') + QString::fromLatin1(name).toLower());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--image-memory"), root, pdf });
    return child.waitForFinished(300000) && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    TracingApplication qtApp(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QStringLiteral("--image-memory"))
        return memoryOverImagePages(arguments.at(2), arguments.at(3)) ? 0 : 1;

    QTemporaryDir home;
    const QString text = home.filePath(QStringLiteral("Mille pages.pdf"));
    const bool textWritten = BenchSupport::writeNumberedLinesPdf(text, 1000);
    const QString images = home.filePath(QStringLiteral("Images.pdf"));
    if (!textWritten || !BenchImagePdf::write(images, 55)) {
        std::printf("FAIL reader page turn: cannot write the PDFs in %s\n", qPrintable(home.path()));
        return 1;
    }
    std::printf("   image PDF: %.0f MB\n", double(QFileInfo(images).size()) / 1e6);

    const QString textRoot = home.filePath(QStringLiteral("text"));
    QDir().mkpath(textRoot);
    qputenv("HOME", textRoot.toUtf8());
    for (const char *name : { "DATA", "CACHE", "CONFIG" })
        qputenv(QByteArray("XDG_") + name + "_HOME",
            (textRoot + QLatin1Char('/') + QString::fromLatin1(name).toLower()).toUtf8());
    bool pass = turnsInEveryConfiguration(textRoot, text);
    const QString imageRoot = home.filePath(QStringLiteral("images"));
    QDir().mkpath(imageRoot);
    pass = memoryInOwnProcess(imageRoot, images) && pass;
    return pass ? 0 : 1;
}
