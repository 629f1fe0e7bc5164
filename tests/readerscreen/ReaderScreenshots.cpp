// Shows the reader's screens in turn on a 1280×800 screen and saves a picture
// of the whole screen for each: run under Xvfb, then look at them.
//   xvfb-run -s "-screen 0 1280x800x24" reader_screenshots <folder>
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/DrivingRouteMonitor.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/reader/widgets/ReaderDriving.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "ReaderScreenFixture.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QMainWindow>
#include <QScreen>
#include <QStandardPaths>
#include <cmath>

namespace {

// Set in main() before the first shoot(), which builds its file paths from it.
QString folder;

// Waits so that layout, painting and work begun just before can settle. A picture that can't be
// written only gives a warning, and the run goes on to the next one.
void shoot(const QString &name)
{
    QTest::qWait(600);
    // Window 0 stands for the whole screen, so menus, sheets and banners lying over the reader are
    // in the picture too.
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        qWarning("could not write %s", qPrintable(path));
}

// Twelve pages of a heading and six sentences. The heading counts from 1 and the index from 0, so
// page 4 reads "Chapitre 5".
QStringList bookPages()
{
    QStringList pages;
    for (int p = 0; p < 12; ++p) {
        pages << QStringLiteral(
            "Chapitre %1\n\nLe vent soufflait sur la lande depuis le matin.\nLes bergers "
            "rentraient leurs troupeaux avant la nuit.\nAu village, on allumait déjà les "
            "lampes.\nPersonne ne savait encore ce que la tempête apporterait.\nLa vieille "
            "Marthe regardait le ciel sans rien dire.\nElle avait vu bien d'autres hivers.")
                     .arg(p + 1);
    }
    return pages;
}

// Selects characters of one page, with from included and to left out.
void selectLine(ReaderView *reader, int page, int from, int to)
{
    PdfView *view = reader->pdfReader()->pdfView();
    view->setSelection(PdfSelection::between(*view->document(), { page, from }, { page, to }));
}

} // namespace

int main(int argc, char **argv)
{
    // Only a default: a value already set in the environment is kept. It is put in place before
    // the application object exists, so that anything reading it from then on finds it.
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QApplication app(argc, argv);
    // Sends standard locations to Qt's test folders, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lirabel"));
    window.resize(1280, 800);
    window.show();

    {
        // The empty file is only a placeholder: the next line writes the real PDF at the same
        // path, before any reader opens it.
        ReaderScreenFixture f(QStringLiteral("PDF"), QByteArray());
        TestPdfs::writeTextPdf(f.file.path(), bookPages(), QStringLiteral("La lande"));
        f.file.title = QStringLiteral("La lande");
        // Must come before the reader is built, which looks up its starting page in the store.
        f.savePage(4);
        // Built by hand rather than with open(), because this reader takes the main window as its
        // parent.
        f.reader = std::make_unique<ReaderView>(f.file, f.services(), &window);
        f.reader->listening()->setNarratorFactory(
            [](const QList<NarrationSegment> &segments, const QString &) {
                return std::make_unique<FakeNarrator>(segments);
            });
        f.reader->resize(1280, 800);
        f.reader->show();
        shoot(QStringLiteral("01-saved-page"));

        const QString text = f.reader->pdfReader()->pdfView()->document()->pageText(4).text;
        const int start = int(text.indexOf(QStringLiteral("Les bergers")));
        // The search for the full stop begins at the sentence itself, and the 1 added keeps that
        // stop inside the selection.
        selectLine(f.reader.get(), 4, start, int(text.indexOf(QLatin1Char('.'), start)) + 1);
        shoot(QStringLiteral("02-selection-toolbar"));

        f.reader->highlight(BookAnnotation::Tint::green);
        f.reader->reject();
        // The first reader is closed and destroyed before another opens the same file, so the
        // highlight in picture 03 has been read back from the PDF.
        f.reader.reset();
        f.reader = std::make_unique<ReaderView>(f.file, f.services(), &window);
        // The factory belongs to the reader's own listening object, so the new reader has to be
        // given one again.
        f.reader->listening()->setNarratorFactory(
            [](const QList<NarrationSegment> &segments, const QString &) {
                return std::make_unique<FakeNarrator>(segments);
            });
        f.reader->resize(1280, 800);
        f.reader->show();
        shoot(QStringLiteral("03-highlight-after-reopening"));

        f.reader->startListening(ReaderNarration::Language::original);
        // Leaves time for the first sentences to be gathered and the narrator to be made. The fake
        // speaks when told to, here the segment at index 3.
        QTest::qWait(800);
        if (auto *narrator = qobject_cast<FakeNarrator *>(f.reader->listening()->player()->narrator()))
            narrator->speakAt(3);
        shoot(QStringLiteral("04-listening"));

        f.reader->toggleBilingual();
        shoot(QStringLiteral("05-bilingual-beside"));
        // The same two panes at a narrower width, for the stacked layout. The full width is
        // restored before the pane is closed.
        f.reader->resize(720, 800);
        shoot(QStringLiteral("06-bilingual-stacked"));
        f.reader->resize(1280, 800);
        f.reader->toggleBilingual();

        PDFReaderAnnotations *annotations = f.reader->pdfReader()->controller()->annotations();
        // Page 4 holds the highlight made above. Setting it as the annotation to delete brings up
        // the question, which is then turned down rather than accepted.
        const auto all = f.reader->pdfReader()->pdfView()->document()->annotations(4);
        if (!all.isEmpty())
            annotations->setAnnotationToDelete(all.first());
        shoot(QStringLiteral("07-delete-alert"));
        if (f.reader->pdfReader()->deleteAlert())
            f.reader->pdfReader()->deleteAlert()->reject();
        f.reader->narrationBar()->closeNarration();
        f.reader->pdfReader()->startDrawing();
        PDFMarkupPresentation *drawing = f.reader->pdfReader()->markupPresentation();
        // An ellipse around (300, 500), 90 to each side and 40 up and down. Steps of π/20 take i
        // from 0 at (390, 500) through 10 at (300, 540) to 40, back at the start, so the 41 points
        // close the line.
        PageDrawing::Stroke circle { QColor(200, 30, 30), 2.5, {} };
        for (int i = 0; i <= 40; ++i)
            circle.points.append(
                QPointF(300 + 90 * std::cos(i * M_PI / 20), 500 + 40 * std::sin(i * M_PI / 20)));
        drawing->addStroke(4, circle);
        shoot(QStringLiteral("09-drawing"));
        f.reader->reject();
    }
    {
        // Car mode over a driving mode with one digest of the book.
        ReaderScreenFixture f(QStringLiteral("PDF"), QByteArray());
        TestPdfs::writeTextPdf(f.file.path(), bookPages(), QStringLiteral("La lande"));
        f.file.title = QStringLiteral("La lande");
        DigestStore digests(f.env.path("Digests"));
        DigestScript script;
        // Ties the digest to the fixture's book, so that driving mode can find it for this file.
        script.bookID = f.file.bookID;
        script.plan = DigestPlan { DigestScope::wholeBook, DigestFormat::flash, DigestAngle::faithful };
        script.text = QStringLiteral("La lande, en bref. Un hiver, un village, une tempête.");
        script.model = QStringLiteral("m");
        script.createdAt = QDateTime::currentDateTimeUtc();
        script.language = QStringLiteral("fr");
        digests.save(script);
        DrivingMode driving(f.locations.get(), &digests, f.settings.get(), nullptr, f.cache);
        ReaderServices services = f.services();
        // services() leaves this unset, and without a driving mode the reader does not offer its
        // car item.
        services.driving = &driving;
        f.reader = std::make_unique<ReaderView>(f.file, services, &window);
        f.reader->resize(1280, 800);
        f.reader->show();
        ReaderToolbar *toolbar = f.reader->toolbar();
        // Works on a copy of the current state and changes one flag, so the other items stay as
        // the reader set them. The flag is cleared again after the picture.
        ReaderToolbar::State preparing = toolbar->state();
        preparing.isPreparingNarration = true;
        toolbar->update(preparing);
        shoot(QStringLiteral("10-listen-preparing"));
        preparing.isPreparingNarration = false;
        toolbar->update(preparing);

        QWidget *carItem = toolbar->widgetForAction(toolbar->action(ReaderToolbar::Item::driving));
        // popup() returns at once, where exec() would block until the menu closed and no picture
        // could be taken. The menu hangs from the lower left corner of its button.
        toolbar->drivingMenu()->popup(carItem->mapToGlobal(QPoint(0, carItem->height())));
        shoot(QStringLiteral("11-car-menu"));
        toolbar->drivingMenu()->hide();

        f.reader->startDriving();
        shoot(QStringLiteral("12-car-screen"));
        // Leaves the car screen by its own button and lets the event loop run before the trigger
        // arrives, so that the banner is offered over the reader.
        if (DrivingModeView *screen = f.reader->driving()->carScreen())
            screen->exitButton()->click();
        QTest::qWait(200);
        // The trigger is set directly on the monitor, so no Bluetooth device is needed.
        f.reader->driving()->routeMonitor()->setTrigger(DrivingTrigger::otherBluetooth(QStringLiteral("Clio de Léa")));
        shoot(QStringLiteral("13-offer-banner"));
        f.reader->reject();
    }
    {
        // A few bytes will do, since the reader answers this format with a notice instead of
        // pages. The picture is taken last although its name carries 08.
        ReaderScreenFixture f(
            QStringLiteral("EPUB"), QByteArray("PK\x03\x04"), QStringLiteral("la-lande.epub"));
        f.reader = std::make_unique<ReaderView>(f.file, f.services(), &window);
        f.reader->resize(1280, 800);
        f.reader->show();
        shoot(QStringLiteral("08-epub-notice"));
        f.reader->reject();
    }
    return 0;
}
