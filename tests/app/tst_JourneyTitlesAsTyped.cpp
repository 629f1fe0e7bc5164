#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ListeningJourney.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QLabel>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

namespace {

// What a book's own file may carry as its title: markup that must show as typed.
const QString markupTitle = QStringLiteral("<b>Sel</b><img src=\"couverture.png\"> & Cie");
const QString markupChapter = QStringLiteral("<i>Le loup</i> &amp; la chèvre");
constexpr int soundTimeout = 30000;

enum class WayIn { reader, audiobook };

// What the user sees of text in a label or tooltip of this format.
QString shown(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format != Qt::RichText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every place under root that shows or speaks typed, seen as the user and a
// screen reader meet it: a label's text, a tooltip (read as markup when it
// looks like some), the accessible name and description. A place that does
// not show it as typed is added to faults; returns how many places show it.
int placesShowing(QWidget *root, const QString &typed, QStringList &faults)
{
    int places = 0;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    const QString escaped = typed.toHtmlEscaped();
    for (QWidget *widget : std::as_const(widgets)) {
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
            + widget->objectName();
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->text().contains(typed)) {
            ++places;
            if (!shown(label->text(), label->textFormat()).contains(typed))
                faults << where + QStringLiteral(" label: ") + shown(label->text(), label->textFormat());
        }
        const QString tip = widget->toolTip();
        if (tip.contains(typed) || shown(tip, Qt::AutoText).contains(typed)) {
            ++places;
            if (!shown(tip, Qt::AutoText).contains(typed))
                faults << where + QStringLiteral(" tooltip: ") + shown(tip, Qt::AutoText);
        }
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget)) {
            for (const QAccessible::Text kind : { QAccessible::Name, QAccessible::Description }) {
                const QString spoken = accessible->text(kind);
                if (spoken.contains(escaped))
                    faults << where + QStringLiteral(" spoken as markup: ") + spoken;
                else if (spoken.contains(typed))
                    ++places;
            }
        }
    }
    return places;
}

} // namespace

Q_DECLARE_METATYPE(WayIn)

using AppTestSupport::carScreen;
using AppTestSupport::visibleDialog;

// A title or a chapter name from outside (a PDF's own title, an audio file's
// tags) shows as it is typed wherever the user meets it: the book's sheet,
// the reader or the player, and the car screen with its tooltips that hold
// the whole title. Never read as markup (bold, an image loaded from a path),
// never spoken as escaped markup by a screen reader.
class TitlesAsTypedJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QString makeBook()
    {
        const QString pdf = env->path(QStringLiteral("sel.pdf"));
        TestPdfs::writeTextPdf(pdf,
            { QStringLiteral("Le convoi quitta l'oasis avant l'aube. Les chameaux portaient du sel.") },
            markupTitle);
        return pdf;
    }

    QString makeAudiobook()
    {
        const QString folder = env->path(QStringLiteral("contes"));
        if (!QDir().mkpath(folder))
            return {};
        const QStringList chapters { markupChapter, QStringLiteral("La chèvre") };
        for (int i = 0; i < chapters.size(); ++i) {
            AudioFixtures::Recipe recipe;
            recipe.seconds = 20;
            recipe.tags
                = { { QStringLiteral("title"), chapters[i] }, { QStringLiteral("album"), markupTitle } };
            const QString file = QStringLiteral("0%1.mp3").arg(i + 1);
            if (!AudioFixtures::make(QDir(folder).filePath(file), recipe).isEmpty())
                return {};
        }
        return folder;
    }

    // Fails the test with each place under root that does not show typed as
    // typed; fails too when nothing there shows it.
    static void showsAsTyped(QWidget *root, const QString &typed, const char *screen)
    {
        QVERIFY2(root, screen);
        QStringList faults;
        const int places = placesShowing(root, typed, faults);
        QVERIFY2(faults.isEmpty(),
            qPrintable(
                QString::fromLatin1(screen) + QStringLiteral(": ") + faults.join(QStringLiteral(" | "))));
        QVERIFY2(places > 0, screen);
    }

private slots:
    void initTestCase() { QVERIFY2(AudioFixtures::available(), "ffmpeg makes the audiobook"); }
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void aTitleFromTheFileShowsAsTyped_data()
    {
        QTest::addColumn<WayIn>("wayIn");
        QTest::newRow("reader's car mode") << WayIn::reader;
        QTest::newRow("audiobook's car mode") << WayIn::audiobook;
    }
    void aTitleFromTheFileShowsAsTyped()
    {
        QFETCH(WayIn, wayIn);
        QVERIFY(startApp());
        const QString file = wayIn == WayIn::reader ? makeBook() : makeAudiobook();
        QVERIFY(!file.isEmpty());
        window->openFiles({ file });
        LibraryView *library = window->libraryView();
        QTRY_COMPARE_WITH_TIMEOUT(library->gridModel()->rowCount(), 1, soundTimeout);
        QCOMPARE(library->gridModel()->book(0).title, markupTitle);

        BookDetailView *sheet = AppTestSupport::clickCard(*library, 0);
        showsAsTyped(sheet, markupTitle, "sheet");
        if (wayIn == WayIn::reader) {
            ReaderView *reader = AppTestSupport::readFrom(sheet);
            QVERIFY(reader);
            auto *car
                = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Mode voiture"));
            QVERIFY(car);
            QTest::mouseClick(car, Qt::LeftButton);
        } else {
            AudiobookView *player = AppTestSupport::listenFrom(sheet, soundTimeout);
            QVERIFY(player);
            showsAsTyped(player, markupChapter, "player");
            QAbstractButton *car = AppTestSupport::control(player, QStringLiteral("Mode voiture"));
            QVERIFY(car);
            QTest::mouseClick(car, Qt::LeftButton);
        }
        QTRY_VERIFY(carScreen());
        QTRY_COMPARE_WITH_TIMEOUT(carScreen()->nowPlaying()->titleText(), markupTitle, soundTimeout);
        showsAsTyped(carScreen(), markupTitle, "car screen");
        if (wayIn == WayIn::audiobook) {
            // Heard, the chapter's own name shows below the title.
            QTRY_COMPARE_WITH_TIMEOUT(carScreen()->nowPlaying()->secondLine(), markupChapter, soundTimeout);
            showsAsTyped(carScreen(), markupChapter, "car screen's chapter");
        }
    }
};

LIRABEL_TEST(TitlesAsTypedJourneyTests);

#include "tst_JourneyTitlesAsTyped.moc"
