#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/widgets/CompactToolButton.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/widgets/WelcomeLibraryPage.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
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

// A desktop font of 14 points, as a user who reads large sets it.
QFont largeFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    return font;
}

// The mean colour of a pixmap's drawn pixels.
QColor inkOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 128) {
                red += pixel.red();
                green += pixel.green();
                blue += pixel.blue();
                ++count;
            }
        }
    }
    return count ? QColor(int(red / count), int(green / count), int(blue / count)) : QColor(Qt::transparent);
}

// Whether a line edit as wide as field, with its icons, shows field's
// placeholder as one far wider does: neither cut nor ended early.
bool showsItsPlaceholderWhole(QLineEdit *field, int width)
{
    const auto drawn = [field](int at) {
        QLineEdit copy;
        copy.setFont(field->font());
        copy.setPalette(field->palette());
        copy.setPlaceholderText(field->placeholderText());
        for (QAction *action : field->actions())
            copy.addAction(action, QLineEdit::LeadingPosition);
        copy.resize(at, field->height());
        copy.ensurePolished();
        return copy.grab().toImage();
    };
    const QImage narrow = drawn(width);
    const QImage wide = drawn(width * 4);
    // Everything left of the narrow field's right border is the same.
    return narrow.copy(0, 0, narrow.width() - 6, narrow.height())
        == wide.copy(0, 0, narrow.width() - 6, narrow.height());
}

// What a tool button's label adds to it, measured on a button of its own.
int labelWidth(const QToolButton *button)
{
    QToolButton probe;
    probe.setFont(button->font());
    probe.setIcon(button->icon());
    probe.setIconSize(button->iconSize());
    probe.setText(button->text());
    probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int labelled = probe.sizeHint().width();
    probe.setToolButtonStyle(Qt::ToolButtonIconOnly);
    return labelled - probe.sizeHint().width();
}

// The most a box's edge stands out from ground, as box draws it: the
// pixels across the left edge of its indicator, half way down.
double indicatorEdgeContrast(QCheckBox *box, const QColor &ground)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage image = box->grab().toImage();
    const double scale = image.devicePixelRatio();
    const int y = int(indicator.center().y() * scale);
    double most = 1.0;
    for (int x = int((indicator.left() - 1) * scale); x <= int((indicator.left() + 2) * scale); ++x) {
        if (image.rect().contains(x, y))
            most = std::max(most, seenContrast(image.pixelColor(x, y), ground));
    }
    return most;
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
            const double ratio
                = seenContrast(palette.color(QPalette::PlaceholderText), palette.color(ground));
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

    // A PDF of that title opened in the reader from its sheet.
    ReaderView *openReader(const QString &title)
    {
        const QString path = env->path(QStringLiteral("Lu de près.pdf"));
        TestPdfs::writeTextPdf(
            path, { QStringLiteral("Une page lue de près.\nLa seconde ligne de la page.") }, title);
        window->openFiles({ path });
        return AppTestSupport::openOnlyBook(*window);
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
            TestPdfs::writeTextPdf(
                path, { QStringLiteral("Une page lue sur un petit écran.") }, QStringLiteral("Petit écran"));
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
        QVERIFY2(
            reading->height() + frame <= room.height() && reading->minimumHeight() + frame <= room.height(),
            qPrintable(QStringLiteral("%1 high, at least %2, on %3")
                           .arg(reading->height())
                           .arg(reading->minimumHeight())
                           .arg(room.height())));
        QVERIFY(reading->width() <= room.width());
        reading->close();
    }

    // A reader of large type on a laptop (a 14-point font, 1280×800 at 150 %
    // when the suite runs, a dark palette): the sheets stay on the screen
    // with their buttons in sight, their sections scrolling.
    void theSheetsFitTheScreen_data()
    {
        QTest::addColumn<bool>("digests");
        QTest::newRow("the statistics") << false;
        QTest::newRow("the digests") << true;
    }
    void theSheetsFitTheScreen()
    {
        QFETCH(bool, digests);
        QApplication::setFont(largeFont());
        QApplication::setPalette(darkPalette());
        start();
        QDialog *sheet = nullptr;
        if (digests) {
            ReaderView *reader = openReader(QStringLiteral("Résumés"));
            QVERIFY(reader);
            reader->toolbar()->action(ReaderToolbar::Item::digests)->trigger();
            QTRY_VERIFY((sheet = AppTestSupport::visibleChild<DigestView>(reader)));
        } else {
            QAbstractButton *stats
                = AppTestSupport::control(window->libraryView(), QStringLiteral("Lecture"));
            QVERIFY(stats);
            stats->click();
            QTRY_VERIFY((sheet = window->statsSheet()) && sheet->isVisible());
        }
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QRect screen = sheet->screen()->availableGeometry();
        QVERIFY2(screen.contains(sheet->frameGeometry()),
            qPrintable(QStringLiteral("%1,%2 %3×%4 on %5×%6")
                           .arg(sheet->frameGeometry().x())
                           .arg(sheet->frameGeometry().y())
                           .arg(sheet->frameGeometry().width())
                           .arg(sheet->frameGeometry().height())
                           .arg(screen.width())
                           .arg(screen.height())));
        // The buttons outside the scrolling sections are whole on the screen.
        for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->parentWidget()->inherits("QScrollBar"))
                continue;
            bool scrolled = false;
            for (QWidget *up = button->parentWidget(); up && up != sheet; up = up->parentWidget())
                scrolled = scrolled || qobject_cast<QScrollArea *>(up);
            if (scrolled)
                continue;
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(onScreen)
                    && sheet->rect().contains(QRect(button->mapTo(sheet, QPoint(0, 0)), button->size())),
                qPrintable(button->text()));
        }
    }

    // The toolbars keep the labels beside their icons where the room allows
    // (a 14-point font on the scaled screen): a button shows its icon alone
    // only when the room left beside the others is less than its label; the
    // library's search field shows its placeholder whole.
    void toolbarLabelsStayWhereThereIsRoom_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::newRow("the library") << false;
        QTest::newRow("the reader, text selected") << true;
    }
    void toolbarLabelsStayWhereThereIsRoom()
    {
        QFETCH(bool, reader);
        QApplication::setFont(largeFont());
        start();
        QList<QToolButton *> buttons;
        int room = 0;
        if (reader) {
            ReaderView *view = openReader(QStringLiteral("Place"));
            QVERIFY(view);
            // Everything the bar can show, shown.
            QVERIFY(AppTestSupport::selectPassage(view, QStringLiteral("Une page lue de près.")));
            ReaderToolbar *toolbar = view->toolbar();
            QTRY_VERIFY(toolbar->action(ReaderToolbar::Item::highlight)->isVisible());
            auto *spacer = toolbar->findChild<QWidget *>(QStringLiteral("spacer"));
            QVERIFY(spacer);
            QTRY_VERIFY(spacer->width() > 0);
            room = spacer->width();
            for (QAction *item : toolbar->actions()) {
                if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(item));
                    button && button->isVisible())
                    buttons << button;
            }
        } else {
            auto *search = window->libraryView()->findChild<QLineEdit *>();
            QVERIFY(search);
            QVERIFY2(showsItsPlaceholderWhole(search, search->width()),
                qPrintable(QString::number(search->width())));
            // What the field has beyond the least that shows its placeholder whole.
            int least = search->width();
            while (least > 0 && showsItsPlaceholderWhole(search, least - 1))
                --least;
            room = search->width() - least;
            auto *bar = window->libraryView()->findChild<QWidget *>(QStringLiteral("libraryToolbar"));
            QVERIFY(bar);
            buttons = bar->findChildren<QToolButton *>();
        }
        QStringList shown;
        for (QToolButton *button : std::as_const(buttons)) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            if (button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                QVERIFY2(labelWidth(button) > room,
                    qPrintable(
                        QStringLiteral("\"%1\" shows its icon alone with %2 px to spare; its label takes %3")
                            .arg(button->text())
                            .arg(room)
                            .arg(labelWidth(button))));
            else
                shown << button->text();
        }
        QVERIFY2(!shown.isEmpty(), "every label is gone");
    }

    // Car mode's title in large type is whole: on two lines where one is too
    // short, its accents and descenders inside its label.
    void carModeShowsItsTitleWhole()
    {
        QApplication::setFont(largeFont());
        start();
        const QString title = QStringLiteral("Éloge du grand large, voyage au long cours");
        ReaderView *reader = openReader(title);
        QVERIFY(reader);
        QToolButton *car = qobject_cast<QToolButton *>(
            reader->toolbar()->widgetForAction(reader->toolbar()->action(ReaderToolbar::Item::driving)));
        QVERIFY(car);
        car->click();
        DrivingModeView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = AppTestSupport::visibleDialog<DrivingModeView>()), 30000);
        QTRY_COMPARE(view->nowPlaying()->titleText(), title);
        QLabel *shown = nullptr;
        for (QLabel *label : view->nowPlaying()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Éloge")))
                shown = label;
        }
        QVERIFY(shown);
        QCOMPARE(shown->text(), title);
        const QRect needed = shown->fontMetrics().boundingRect(
            shown->contentsRect(), int(shown->alignment()) | Qt::TextWordWrap, shown->text());
        QVERIFY2(shown->contentsRect().contains(needed),
            qPrintable(QStringLiteral("%1 px high for %2")
                           .arg(shown->contentsRect().height())
                           .arg(needed.height())));
        view->exitButton()->click();
    }

    // The boxes of the statistics' options show on the window, ticked or
    // not, at 3:1, with a light or a dark palette: the style's edge, a
    // shade darker than the window, left an unticked box unseen on a dark one.
    void checkBoxesShowOnTheWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void checkBoxesShowOnTheWindow()
    {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        start();
        QAbstractButton *stats = AppTestSupport::control(window->libraryView(), QStringLiteral("Lecture"));
        QVERIFY(stats);
        stats->click();
        QDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = window->statsSheet()) && sheet->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QStringList faint;
        int boxes = 0;
        for (QCheckBox *box : sheet->findChildren<QCheckBox *>()) {
            if (!box->isVisible())
                continue;
            ++boxes;
            const double contrast = indicatorEdgeContrast(box, box->palette().color(QPalette::Window));
            if (contrast < 3.0)
                faint << QStringLiteral("%1 %2").arg(box->text()).arg(contrast, 0, 'f', 2);
        }
        QVERIFY(boxes > 0);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
        sheet->close();
    }

    // The tick of the welcome's chosen source shows on a dark palette,
    // whatever the icon theme draws it in (Adwaita's is a dark glyph).
    void theChosenSourceShowsItsTick()
    {
        // The desktop's icon themes, which the offscreen platform does not look in.
        const auto restore = qScopeGuard([theme = QIcon::themeName(), themes = QIcon::themeSearchPaths()] {
            QIcon::setThemeName(theme);
            QIcon::setThemeSearchPaths(themes);
        });
        QIcon::setThemeSearchPaths({ QStringLiteral("/usr/share/icons") });
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        QVERIFY2(!QIcon::fromTheme(QStringLiteral("emblem-ok-symbolic")).isNull(),
            "adwaita-icon-theme is missing");
        QApplication::setPalette(darkPalette());
        AppTestSupport::StartOptions options;
        options.welcomeDone = false;
        options.windowSize.reset();
        QVERIFY(startApp(std::move(options)));
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        welcome->goForward();
        auto *tick = welcome->libraryPage()->findChild<QLabel *>(QStringLiteral("mark"));
        QVERIFY(tick && tick->isVisible());
        const QColor ground = tick->palette().color(QPalette::Window);
        const double contrast = seenContrast(inkOf(tick->pixmap()), ground);
        QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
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
