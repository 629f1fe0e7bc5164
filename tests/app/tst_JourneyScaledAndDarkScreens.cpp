#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A dark desktop palette, as a dark theme gives it.
QPalette darkPalette()
{
    QPalette dark;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        dark.setColor(group, QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
        dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x22));
        dark.setColor(group, QPalette::Button, QColor(0x33, 0x33, 0x38));
        dark.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        dark.setColor(group, QPalette::PlaceholderText, QColor(0xee, 0xee, 0xee, 110));
    }
    return dark;
}

// The mean lightness of an icon's drawn pixels, 0 (black) to 255.
int inkLightness(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    long sum = 0;
    long count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 128) {
                sum += pixel.lightness();
                ++count;
            }
        }
    }
    return count ? int(sum / count) : -1;
}

// The WCAG contrast between a ground and an ink as the screen shows it: the
// ink, translucent or not, painted over the ground, read back as a pixel.
double seenContrast(const QColor &ink, const QColor &ground)
{
    QImage seen(1, 1, QImage::Format_RGB32);
    seen.fill(ground);
    {
        QPainter painter(&seen);
        painter.fillRect(seen.rect(), ink);
    }
    // The relative luminance of an sRGB pixel, per WCAG.
    const auto luminance = [](QRgb pixel) {
        const auto linear = [](int channel) {
            const double value = channel / 255.0;
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
    };
    const double text = luminance(seen.pixel(0, 0));
    const double back = luminance(ground.rgb());
    return (std::max(text, back) + 0.05) / (std::min(text, back) + 0.05);
}

} // namespace

// The window on a small or scaled screen, and with a dark palette: it fits
// the screen, its secondary text reads at WCAG AA, its symbols stay visible.
class JourneyScaledAndDarkScreensTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QPalette original;
    QFont originalFont;

    // The window at the size it takes itself on the screen.
    void start()
    {
        AppTestSupport::StartOptions options;
        options.windowSize.reset();
        QVERIFY(startApp(std::move(options)));
    }

private slots:
    void init()
    {
        enterHome();
        original = QApplication::palette();
        originalFont = QApplication::font();
    }
    void cleanup()
    {
        const bool left = leaveHome();
        QApplication::setPalette(original);
        QApplication::setFont(originalFont);
        QVERIFY(left);
    }

    // The offscreen screen (800×600) is smaller than the window's usual size;
    // a large desktop font (as 1280×800 at 150 % with a theme's font) makes
    // the library's toolbar show its icons alone rather than push the window
    // past the screen.
    void theWindowFitsTheScreen_data()
    {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("the desktop's font") << 1.0;
        QTest::newRow("a large desktop font") << 1.7;
    }
    void theWindowFitsTheScreen()
    {
        QFETCH(double, fontScale);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(font);
        start();
        const QSize room = window->screen()->availableSize();
        // The shown widgets that ask for most of the width, should the window not fit.
        QStringList wide;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->isVisible() && child->minimumSizeHint().width() > room.width() / 2)
                wide << QStringLiteral("%1 %2 %3")
                            .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                            .arg(child->minimumSizeHint().width());
        }
        QVERIFY2(window->minimumSizeHint().width() <= room.width(),
            qPrintable(QStringLiteral("at least %1 wide on %2: %3")
                           .arg(window->minimumSizeHint().width())
                           .arg(room.width())
                           .arg(wide.join(QStringLiteral(", ")))));
        QVERIFY2(window->width() <= room.width() && window->height() <= room.height(),
            qPrintable(QStringLiteral("%1×%2 on %3×%4")
                           .arg(window->width())
                           .arg(window->height())
                           .arg(room.width())
                           .arg(room.height())));
    }

    void secondaryTextReadsOnLightAndDarkPalettes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void secondaryTextReadsOnLightAndDarkPalettes()
    {
        QFETCH(bool, dark);
        start();
        if (dark) {
            QApplication::setPalette(darkPalette());
            QTRY_COMPARE(window->libraryView()->palette().color(QPalette::Window), QColor(0x2a, 0x2a, 0x2e));
        }
        const QPalette palette = window->libraryView()->palette();
        for (const QPalette::ColorRole ground : { QPalette::Window, QPalette::Base }) {
            const double ratio = seenContrast(palette.color(QPalette::PlaceholderText), palette.color(ground));
            QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
        }
    }

    // The settings' gear, a bundled dark symbol, turns light on a dark palette.
    void symbolsFollowADarkPalette()
    {
        start();
        QAbstractButton *settings
            = AppTestSupport::control(window->libraryView(), QStringLiteral("Réglages"));
        QVERIFY(settings);
        QVERIFY(inkLightness(settings->icon()) < 128);
        QApplication::setPalette(darkPalette());
        QVERIFY2(inkLightness(settings->icon()) > 160,
            qPrintable(QString::number(inkLightness(settings->icon()))));
    }

    // The sheet of an audiobook made for the test, opened from its card.
    BookDetailView *openAudiobookSheet()
    {
        const QString folder = env->path(QStringLiteral("Contes"));
        AudioFixtures::Recipe tone;
        tone.seconds = 2;
        if (!AudioFixtures::make(folder + QStringLiteral("/1.wav"), tone).isEmpty())
            return nullptr;
        window->openFiles({ folder });
        LibraryView *library = window->libraryView();
        if (!QTest::qWaitFor([&] { return library->gridModel()->rowCount() == 1; }, 30000))
            return nullptr;
        const QModelIndex card = library->gridModel()->index(0);
        QTest::mouseClick(
            library->grid()->viewport(), Qt::LeftButton, {}, library->grid()->visualRect(card).center());
        if (!QTest::qWaitFor([&] { return library->bookSheet() && library->bookSheet()->isVisible(); }))
            return nullptr;
        return library->bookSheet();
    }

    // The book sheet (640×720 where there is room) fits the small screen; its content scrolls.
    void theBookSheetFitsTheScreen()
    {
        start();
        BookDetailView *sheet = openAudiobookSheet();
        QVERIFY(sheet);
        const QSize room = sheet->screen()->availableSize();
        QVERIFY2(sheet->frameGeometry().width() <= room.width()
                && sheet->frameGeometry().height() <= room.height(),
            qPrintable(QStringLiteral("%1×%2 on %3×%4")
                           .arg(sheet->frameGeometry().width())
                           .arg(sheet->frameGeometry().height())
                           .arg(room.width())
                           .arg(room.height())));
        sheet->close();
    }

    // The book sheet's "Fermer", a style's dark symbol, turns light on a dark palette.
    void sheetCloseSymbolFollowsADarkPalette()
    {
        start();
        BookDetailView *sheet = openAudiobookSheet();
        QVERIFY(sheet);
        QAbstractButton *close = AppTestSupport::control(sheet, QStringLiteral("Fermer"));
        QVERIFY(close);
        QVERIFY(inkLightness(close->icon()) < 128);
        QApplication::setPalette(darkPalette());
        QVERIFY2(inkLightness(close->icon()) > 160, qPrintable(QString::number(inkLightness(close->icon()))));
        sheet->close();
    }

    // A book opened from its sheet on the small screen: the reader or the
    // player, with the title bar and borders a window manager adds, stays on
    // the screen, so the page number and the notices at its foot are seen.
    void theReadingWindowLeavesRoomForItsTitleBar_data()
    {
        QTest::addColumn<bool>("audiobook");
        QTest::newRow("a PDF in the reader") << false;
        QTest::newRow("an audiobook in the player") << true;
    }
    void theReadingWindowLeavesRoomForItsTitleBar()
    {
        QFETCH(bool, audiobook);
        start();
        LibraryView *library = window->libraryView();
        if (audiobook) {
            QVERIFY(openAudiobookSheet());
        } else {
            const QString path = env->path(QStringLiteral("Petit écran.pdf"));
            TestPdfs::writeTextPdf(path, { QStringLiteral("Une page lue sur un petit écran.") },
                QStringLiteral("Petit écran"));
            window->openFiles({ path });
            QTRY_COMPARE_WITH_TIMEOUT(library->gridModel()->rowCount(), 1, 30000);
            library->select(library->gridModel()->book(0));
            QTRY_VERIFY(library->bookSheet() && library->bookSheet()->isVisible());
        }
        auto *open = library->bookSheet()->findChild<QPushButton *>(QStringLiteral("open"));
        QVERIFY(open);
        open->click();
        QDialog *reading = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (reading = audiobook ? static_cast<QDialog *>(AppTestSupport::visibleDialog<AudiobookView>())
                                 : AppTestSupport::visibleDialog<ReaderView>()),
            30000);
        const QSize room = reading->screen()->availableSize();
        // What a window manager's title bar and borders take, at the least.
        const int frame = 30;
        QVERIFY2(reading->height() + frame <= room.height() && reading->minimumHeight() + frame <= room.height(),
            qPrintable(QStringLiteral("%1 high, at least %2, on %3")
                           .arg(reading->height())
                           .arg(reading->minimumHeight())
                           .arg(room.height())));
        QVERIFY(reading->width() <= room.width());
        reading->close();
    }

    // The audiobook player's transport, bundled dark symbols, turns light on a dark palette.
    void playerSymbolsFollowADarkPalette()
    {
        start();
        LibraryView *library = window->libraryView();
        QVERIFY(openAudiobookSheet());
        auto *listen = library->bookSheet()->findChild<QPushButton *>(QStringLiteral("open"));
        QVERIFY(listen);
        listen->click();
        AudiobookView *player = nullptr;
        QTRY_VERIFY((player = window->findChild<AudiobookView *>()) && player->isVisible());
        QToolButton *previousChapter = player->transport()->button(0);
        QVERIFY(previousChapter);
        QVERIFY(inkLightness(previousChapter->icon()) < 128);
        QApplication::setPalette(darkPalette());
        QVERIFY2(inkLightness(previousChapter->icon()) > 160,
            qPrintable(QString::number(inkLightness(previousChapter->icon()))));
        player->close();
    }
};
LIRABEL_TEST(JourneyScaledAndDarkScreensTests);

#include "tst_JourneyScaledAndDarkScreens.moc"
