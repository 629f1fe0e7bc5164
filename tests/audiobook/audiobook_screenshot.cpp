// Shows the audiobook player over a generated book so that it can be looked
// at: under Xvfb, with a file name, it saves a screenshot of the whole screen
// ("import -window root") and quits.
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"
#include "LirabelUI/library/widgets/AudiobookSleepMenu.h"
#include "LirabelUI/library/widgets/AudiobookSpeedMenu.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/narration/SleepTimer.h"
#include "tests/audiobook/AudiobookFixture.h"
#include "tests/audiobook/FakeCarMode.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray coverImage()
{
    // The pixels start out uninitialised; the gradient fill below covers the whole image before
    // any text is drawn.
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor(0x1d, 0x3d, 0x6b));
    gradient.setColorAt(1, QColor(0x7a, 0x2e, 0x3b));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(40, 40, -40, -200), Qt::AlignCenter | Qt::TextWordWrap,
        QStringLiteral("Le Tour du monde"));
    font.setPointSize(26);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(40, 380, -40, -60), Qt::AlignCenter, QStringLiteral("Jules Verne"));
    // Painting has to end before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A memory buffer has no file extension to tell the format from, so PNG is named.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before anything that could open an audio output exists.
    qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("playing");
    // Without a second argument no screenshot timer is set, and the window stays open until it is
    // closed by hand.
    const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QStringList known { "playing", "chapters", "speed", "sleep", "unreadable" };
    if (!known.contains(scenario)) {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }

    AudiobookFixture fixture;
    const qint64 id = -7;
    QString folder;
    // An existing folder with no audio in it gives the unreadable book.
    if (scenario == QLatin1String("unreadable")) {
        folder = fixture.path(QStringLiteral("empty"));
        QDir().mkpath(folder);
    } else {
        folder = fixture.makeChapteredM4b(
            QStringLiteral("book"), { 40, 95, 70, 120, 65, 80, 50, 110, 90, 75, 60, 85 });
        // QSaveFile puts the file in place only on commit, so the cover is complete on disk before
        // the view is built and looks for it.
        QSaveFile cover(LocalLibraryFiles::coverPath(fixture.coversFolder(), id));
        const QByteArray bytes = coverImage();
        if (!cover.open(QIODevice::WriteOnly) || cover.write(bytes) != bytes.size() || !cover.commit()) {
            std::fprintf(stderr, "cannot write the cover\n");
            return 1;
        }
        // Tracks count from 0: this is 42 s into the fourth chapter, which lasts 120 s.
        fixture.savePosition(id, QStringLiteral("audio:3@42"));
        if (scenario == QLatin1String("speed"))
            fixture.settings->defaults().setValue(QStringLiteral("lirabel.audiobook.rate"), 1.25);
    }
    LibraryBook book = AudiobookFixture::book(id, QStringLiteral("Le Tour du monde en quatre-vingts jours"));
    // The driving mode is the application's; a stand-in shows its button here.
    FakeCarMode car;
    // The services hold a plain pointer to car, which is declared before the view and therefore
    // destroyed after it.
    AudiobookPlayback::Services services = fixture.services();
    services.carMode = &car;
    AudiobookView view(id, folder, book, std::move(services));
    view.move(320, 30);
    view.show();

    // The delay leaves time for loading, since play needs a loaded book. The lambda refers to
    // locals of main, which stay alive while app.exec() runs.
    QTimer::singleShot(900, &view, [&] {
        if (scenario == QLatin1String("unreadable"))
            return;
        view.playback()->togglePlayPause();
        if (scenario == QLatin1String("sleep"))
            view.playback()->sleepTimer()->setMode(SleepTimer::Mode::countdown(15));
    });
    // Late enough for playback to have begun, and early enough for the menu or sheet to be painted
    // before the screenshot at 3.5 s.
    QTimer::singleShot(2200, &view, [&] {
        if (scenario == QLatin1String("chapters"))
            view.showChapters();
        // The cast gives both branches a common pointer type. The other scenarios get null and
        // open no menu.
        QPushButton *button = scenario == QLatin1String("speed")
            ? static_cast<QPushButton *>(view.speedMenu())
            : scenario == QLatin1String("sleep") ? view.sleepMenu()
                                                 : nullptr;
        // popup() returns at once, unlike exec(), so the timers go on. With a button 30 high and a
        // menu 200 high, the menu starts at -170, which lines up the two bottom edges.
        if (QMenu *menu = button ? ButtonMenu::of(button) : nullptr)
            // Beside its button, so that the button's own label shows as well.
            menu->popup(button->mapToGlobal(
                QPoint(button->width() + 6, button->height() - menu->sizeHint().height())));
    });
    if (!shot.isEmpty()) {
        // execute() blocks until the import command ends, and its result becomes this program's
        // exit status, so a failed capture is visible to the caller.
        QTimer::singleShot(3500, &app, [&app, shot] {
            const int status = QProcess::execute(QStringLiteral("import"), { "-window", "root", shot });
            app.exit(status);
        });
    }
    return app.exec();
}
