// The library grid over an on-device library of 5000 books with covers:
// (1) cold start to the first painted grid, against an empty QMainWindow
// shown and painted plus reading the catalogue file; (2) scrolling from top
// to bottom in 120 px steps, each step a frame (scroll, pending events such
// as arriving covers, paint), reporting the longest frames and how many go
// over 16 ms; (3) the progression lookups of the visible cards.
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int bookCount = 5000;

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray cover(int number)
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

void makeLibrary(const QString &root, const QString &positions)
{
    QJsonArray array;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 1; i <= bookCount; ++i) {
        const QString file = QStringLiteral("%1.pdf").arg(i);
        array.append(
            LocalBook(-i, QStringLiteral("Livre %1").arg(i), { QStringLiteral("Auteur %1").arg(i % 97) },
                "PDF", file, 9, QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('0')), base.addSecs(i))
                .toJson());
        write(QDir(root).filePath("Files/" + file), "%PDF-1.4\n");
        write(LocalLibraryFiles::coverPath(QDir(root).filePath("Covers"), -i), cover(i));
    }
    write(QDir(root).filePath("catalog.json"), QJsonDocument(array).toJson());
    ReadingLocationStore locations(ServerCapabilities {}, std::nullopt, positions);
    for (int i = 1; i <= bookCount; i += 3)
        locations.save(ReadingLocation { "1", 0.3, QDateTime::currentDateTimeUtc() }, -i, "PDF");
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath("LocalLibrary");
    const QString positions = dir.filePath("Positions");
    std::printf("generating %d books with covers…\n", bookCount);
    makeLibrary(root, positions);
    // At start-up the positions folder has been at rest for a while; its
    // index is only trusted once it has been (see PositionFolderIndex).
    QThread::sleep(2);

    // (1) Cold start, five rounds each.
    QList<double> baseline;
    QList<double> grid;
    for (int round = 0; round < 5; ++round) {
        {
            QElapsedTimer timer;
            timer.start();
            QFile file(QDir(root).filePath("catalog.json"));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("catalogue");
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            QMainWindow window;
            window.resize(1280, 800);
            window.show();
            window.grab();
            if (!document.isArray())
                qFatal("catalogue");
            baseline.append(timer.nsecsElapsed() / 1e6);
        }
        {
            QElapsedTimer timer;
            timer.start();
            LocalLibraryStore local(root, nullptr, positions);
            const double stores = timer.nsecsElapsed() / 1e6;
            DownloadedBookStore downloads(BookFileStore(dir.filePath("Books")), dir.filePath("Downloaded"));
            UnifiedLibrary library(&local, &downloads);
            ReadingLocationStore locations(ServerCapabilities {}, std::nullopt, positions);
            LibraryView view(&library, &locations, nullptr, {});
            const double built = timer.nsecsElapsed() / 1e6;
            view.resize(1280, 800);
            view.show();
            const double shown = timer.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents(); // the visible-range check
            const double prepared = timer.nsecsElapsed() / 1e6;
            view.grab();
            grid.append(timer.nsecsElapsed() / 1e6);
            if (round == 0)
                std::printf(
                    "  on-device store %.1f ms, screen built %.1f ms, shown %.1f ms, rows prepared %.1f ms, "
                    "painted %.1f ms\n",
                    stores, built, shown, prepared, grid.last());
        }
    }
    std::printf("cold start: empty window + catalogue read %.1f ms, first painted grid %.1f ms (ratio %.2f, "
                "target <= 1.5)\n",
        median(baseline), median(grid), median(grid) / median(baseline));

    // (2) Scrolling with covers loading.
    LocalLibraryStore local(root, nullptr, positions);
    DownloadedBookStore downloads(BookFileStore(dir.filePath("Books")), dir.filePath("Downloaded"));
    UnifiedLibrary library(&local, &downloads);
    ReadingLocationStore locations(ServerCapabilities {}, std::nullopt, positions);
    CoverProvider covers(std::nullopt, std::nullopt, local.coversDirectory(), 300, dir.filePath("Cache"));
    LibraryView view(&library, &locations, nullptr, {});
    view.setCovers(&covers);
    view.resize(1280, 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = view.grid()->verticalScrollBar();
    QList<double> frames;
    QElapsedTimer total;
    total.start();
    for (int value = 0; value <= bar->maximum(); value += 120) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(value);
        QCoreApplication::processEvents();
        view.grid()->viewport()->repaint();
        frames.append(frame.nsecsElapsed() / 1e6);
    }
    const double totalMs = total.nsecsElapsed() / 1e6;
    QThreadPool::globalInstance()->waitForDone();
    QList<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const auto over = std::count_if(frames.cbegin(), frames.cend(), [](double ms) { return ms > 16.0; });
    std::printf("scrolling %d frames in %.0f ms: median %.2f ms, p99 %.2f ms, max %.2f ms, %lld over 16 ms; "
                "%d cover requests\n",
        int(frames.size()), totalMs, median(frames), sorted[int(sorted.size() * 0.99)], sorted.last(),
        static_cast<long long>(over), view.gridModel()->coverRequests());

    // (3) Progression lookups for one screen of cards.
    QElapsedTimer lookups;
    lookups.start();
    int found = 0;
    for (int i = 1; i <= 60; ++i)
        found += locations.latest(-i * 80).has_value() ? 1 : 0;
    std::printf("60 progression lookups (index, %d positions on disk): %.2f ms, %d found\n",
        (bookCount + 2) / 3, lookups.nsecsElapsed() / 1e6, found);
    return 0;
}
