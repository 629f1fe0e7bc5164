#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/ScreenReaderEar.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Roles a user acts on or reads item by item: each needs a name.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

// True when what is read says the value shown, word for word or, for a
// figure ("1 / 6" read "Étape 1 sur 6"), number for number.
bool reads(const QString &read, const QString &value)
{
    if (read.contains(value))
        return true;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QStringList shown;
    for (auto it = number.globalMatch(value); it.hasNext();)
        shown << it.next().captured();
    QStringList said;
    for (auto it = number.globalMatch(read); it.hasNext();)
        said << it.next().captured();
    return !shown.isEmpty() && said.join(QLatin1Char(' ')).contains(shown.join(QLatin1Char(' ')));
}

// What a screen reader says as it passes though nobody works it.
bool isChrome(QAccessible::Role role)
{
    return role == QAccessible::ScrollBar || role == QAccessible::Graphic || role == QAccessible::Grip;
}

QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"),
            object ? object->objectName() : node->text(QAccessible::Name))
        .arg(int(node->role()));
}

// What a screen reader walking the accessible tree from one window misses:
// controls without a name, labels named for what they measure whose value
// is nowhere in what is read, and controls on screen that the walk never
// meets (drawn inside a list's row, say), which a screen reader cannot reach.
struct Sweep {
    QStringList unnamed;
    QStringList valueless;
    QStringList unreachable;

    void walk(QWidget *window, const QString &screen)
    {
        QVERIFY2(window && window->isVisible(), qPrintable(screen));
        met.clear();
        visit(QAccessible::queryAccessibleInterface(window), screen, 0);
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (!widget->isVisible() || widget->window() != window || met.contains(widget)
                || speaksFor(widget->parentWidget()))
                continue;
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
            if (control && (needsName(control->role()) || widget->focusPolicy() & Qt::TabFocus))
                unreachable << screen + QStringLiteral(": ") + describe(control);
        }
    }

    // Fails the test with what was missed.
    void verifyNothingMissed() const
    {
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        QVERIFY2(valueless.isEmpty(), qPrintable(valueless.join(QLatin1Char('\n'))));
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1Char('\n'))));
    }

private:
    QSet<const QObject *> met;

    // A met control that speaks for the parts it is made of (a spin box
    // for its text field).
    bool speaksFor(QWidget *control) const
    {
        QAccessibleInterface *whole = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
        return whole && met.contains(control)
            && (whole->role() == QAccessible::SpinBox || whole->role() == QAccessible::ComboBox);
    }

    void visit(QAccessibleInterface *node, const QString &screen, int depth)
    {
        if (!node || !node->isValid() || node->state().invisible || depth > 40)
            return;
        met.insert(node->object());
        const bool spoken = needsName(node->role()) || isChrome(node->role()) || node->state().focusable;
        if (spoken && node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << screen + QStringLiteral(": ") + describe(node);
        if (auto *label = qobject_cast<QLabel *>(node->object())) {
            const QString value = label->text().trimmed();
            const QString read = node->text(QAccessible::Name) + QLatin1Char(' ')
                + node->text(QAccessible::Description) + QLatin1Char(' ') + node->text(QAccessible::Value);
            if (!value.isEmpty() && label->textFormat() == Qt::PlainText && !reads(read, value))
                valueless << screen + QStringLiteral(": ") + describe(node) + QStringLiteral(" shows ")
                        + value;
        }
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), screen, depth + 1);
    }
};

// The modification date a file dialog's detail view shows for the file named name.
QString dateShownFor(QTreeView *view, const QString &name)
{
    const QAbstractItemModel *model = view->model();
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < model->rowCount(folder); ++row) {
        if (model->index(row, 0, folder).data().toString() == name)
            return model->index(row, 3, folder).data().toString();
    }
    return {};
}

} // namespace

// The window as a French user with a screen reader meets it: Qt's own
// dialogs speak French, every control of every screen has a name, and
// every figure shown is read with its name.
class FrenchAndScreenReaderTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    void start(bool welcomeDone)
    {
        AppTestSupport::StartOptions options;
        options.welcomeDone = welcomeDone;
        QVERIFY(startApp(std::move(options)));
    }

    // Opens the sheet of the first book of that format in the grid.
    BookDetailView *openSheetOf(const QString &format)
    {
        LibraryView &library = *window->libraryView();
        BookDetailView *sheet
            = AppTestSupport::clickCard(library, AppTestSupport::rowWithFormat(library, format));
        return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    // The importer's file dialog is Qt's own: its buttons and labels are in
    // French, and its filters name the importable kinds in French.
    void fileDialogSpeaksFrench()
    {
        start(true);
        // A file of 17 December 2026 in the folder the dialog opens on.
        const QString dated = env->path(QStringLiteral("Le vent.epub"));
        QFile file(dated);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(
            QDateTime(QDate(2026, 12, 17), QTime(9, 30)), QFileDevice::FileModificationTime));
        file.close();
        auto *importFiles = window->libraryView()->findChild<QAction *>(QStringLiteral("importFiles"));
        QVERIFY(importFiles);
        importFiles->trigger();
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = AppTestSupport::visibleDialog<QFileDialog>()));
        QStringList texts;
        for (QAbstractButton *button : picker->findChildren<QAbstractButton *>())
            texts << button->text().remove(QLatin1Char('&'));
        for (QLabel *label : picker->findChildren<QLabel *>())
            texts << label->text().remove(QLatin1Char('&'));
        QVERIFY2(texts.contains(QStringLiteral("Annuler")), qPrintable(texts.join(QStringLiteral(" | "))));
        for (const char *english : { "Cancel", "Look in:", "File name:", "Files of type:", "Open", "Choose" })
            QVERIFY2(!texts.contains(QString::fromLatin1(english)), english);
        QVERIFY2(picker->nameFilters().contains(QStringLiteral("Livres EPUB (*.epub)")),
            qPrintable(picker->nameFilters().join(QStringLiteral(" | "))));
        // Its dates are French whatever the desktop's locale.
        picker->setDirectory(env->root());
        auto *view = picker->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        QString shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(shown = dateShownFor(view, QStringLiteral("Le vent.epub"))).isEmpty(), 10000);
        QVERIFY2(shown.startsWith(QStringLiteral("17/12/2026")), qPrintable(shown));
        picker->reject();
    }

    // The welcome on a first start, page by page.
    void welcomeNamesEveryControl()
    {
        start(false);
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        Sweep sweep;
        for (int page = 0; page < 8; ++page) {
            sweep.walk(welcome, QStringLiteral("welcome page %1").arg(page + 1));
            QAbstractButton *next = AppTestSupport::control(welcome, QStringLiteral("Suivant"));
            if (!next || !next->isEnabled())
                break;
            next->click();
        }
        sweep.verifyNothingMissed();
    }

    // Every screen reached from the main window, with a book, an audiobook
    // and a vocabulary entry to show.
    void everyScreenNamesItsControlsAndExposesItsValues()
    {
        start(true);
        Sweep sweep;
        const QString pdf = env->path(QStringLiteral("Le vent.pdf"));
        // An English line to keep in the notebook, translated into French.
        const QString line = QStringLiteral("The wind had been blowing over the moor since morning.");
        TestPdfs::writeTextPdf(
            pdf, { QStringLiteral("Le vent soufflait sur la lande depuis le matin.\n") + line });
        const QString folder = env->path(QStringLiteral("Contes"));
        AudioFixtures::Recipe tone;
        tone.seconds = 2;
        QCOMPARE(AudioFixtures::make(folder + QStringLiteral("/1.wav"), tone), QString());
        window->openFiles({ pdf, folder });
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 2, 30000);
        QTRY_COMPARE(window->libraryView()->gridModel()->rowCount(), 2);
        // The notebook's entry kept from the reader, as the user keeps one.
        app->settings()->setTranslationLanguage(QStringLiteral("fr"));
        {
            BookDetailView *sheet = openSheetOf(QStringLiteral("PDF"));
            QVERIFY(sheet);
            ReaderView *reader = AppTestSupport::readFrom(sheet);
            QVERIFY(reader);
            QVERIFY(AppTestSupport::keepInNotebook(reader, line));
            reader->close();
            QTRY_VERIFY(!AppTestSupport::visibleChild<ReaderView>(window.get()));
            sheet->reject();
            QTRY_VERIFY(!window->libraryView()->bookSheet());
        }
        // Some text in the search field brings its clear button.
        auto *search
            = AppTestSupport::control<QLineEdit>(window->libraryView(), QStringLiteral("Rechercher"));
        QVERIFY(search);
        QTest::keyClicks(search, QStringLiteral("zzz"));
        sweep.walk(window.get(), QStringLiteral("library"));
        search->clear();

        window->settingsAction()->trigger();
        QTRY_VERIFY(window->settingsSheet() && window->settingsSheet()->isVisible());
        sweep.walk(window->settingsSheet(), QStringLiteral("settings"));
        QAbstractButton *voices
            = AppTestSupport::control(window->settingsSheet(), QStringLiteral("Voix de narration"));
        QVERIFY(voices);
        voices->click();
        QTRY_VERIFY(window->settingsSheet()->voices()->isVisible());
        sweep.walk(window->settingsSheet(), QStringLiteral("voices"));
        window->settingsSheet()->close();

        // The sheet the library's button opens, walked and closed again.
        const auto sweepSheet
            = [&](const QString &button, const std::function<QWidget *()> &sheet, const QString &screen) {
                  QAbstractButton *opens = AppTestSupport::control(window->libraryView(), button);
                  QVERIFY(opens);
                  QTest::mouseClick(opens, Qt::LeftButton);
                  QTRY_VERIFY(sheet() && sheet()->isVisible());
                  sweep.walk(sheet(), screen);
                  sheet()->close();
                  QTRY_VERIFY(!sheet());
              };
        sweepSheet(
            QStringLiteral("Lecture"), [this] { return window->statsSheet(); }, QStringLiteral("statistics"));
        sweepSheet(
            QStringLiteral("Vocabulaire"), [this] { return window->vocabularySheet(); },
            QStringLiteral("vocabulary"));
        if (QTest::currentTestFailed())
            return;

        BookDetailView *sheet = openSheetOf(QStringLiteral("PDF"));
        QVERIFY(sheet);
        sweep.walk(sheet, QStringLiteral("book sheet"));
        ReaderView *reader = AppTestSupport::readFrom(sheet);
        QVERIFY(reader);
        sweep.walk(reader, QStringLiteral("reader"));
        reader->toolbar()->action(ReaderToolbar::Item::digests)->trigger();
        QTRY_VERIFY(AppTestSupport::visibleChild<DigestView>(reader));
        sweep.walk(AppTestSupport::visibleChild<DigestView>(reader), QStringLiteral("digests"));
        AppTestSupport::visibleChild<DigestView>(reader)->close();
        reader->close();
        QTRY_VERIFY(!AppTestSupport::visibleChild<ReaderView>(window.get()));
        sheet->reject();

        sheet = openSheetOf(QStringLiteral("AUDIOBOOK"));
        QVERIFY(sheet);
        auto *listen = sheet->findChild<QPushButton *>(QStringLiteral("open"));
        QVERIFY(listen);
        listen->click();
        AudiobookView *player = nullptr;
        QTRY_VERIFY((player = AppTestSupport::visibleChild<AudiobookView>(window.get())));
        // The times are read once the player knows the book's length.
        QTRY_VERIFY_WITH_TIMEOUT(
            AppTestSupport::control<QLabel>(player, QStringLiteral("Temps restant du livre"))
                && !AppTestSupport::control<QLabel>(player, QStringLiteral("Temps restant du livre"))
                        ->text()
                        .isEmpty(),
            30000);
        sweep.walk(player, QStringLiteral("audiobook player"));
        player->close();

        sweep.verifyNothingMissed();
    }

    // The feedback's kinds are one choice among three: a screen reader meets
    // radio buttons, the kind asked for checked, the others not.
    void feedbackKindsAreOneChoice()
    {
        start(true);
        QAction *report = nullptr;
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Signaler un problème…"))
                report = action;
        }
        QVERIFY(report);
        report->trigger();
        FeedbackView *feedback = nullptr;
        QTRY_VERIFY((feedback = AppTestSupport::visibleChild<FeedbackView>(window.get())));
        QStringList checked;
        int kinds = 0;
        for (QAbstractButton *button : feedback->findChildren<QAbstractButton *>()) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
            if (node->role() != QAccessible::RadioButton)
                continue;
            ++kinds;
            if (node->state().checked)
                checked << node->text(QAccessible::Name);
        }
        QCOMPARE(kinds, 3);
        QCOMPARE(checked, QStringList { Feedback::title(Feedback::Kind::bug) });
        feedback->reject();
    }

    // The reader is a window one reads in, not a dialog to answer: a screen
    // reader names it alone as it comes back and before nothing it says,
    // where a dialog's name and every text came before each page turned.
    void theReaderIsAWindowOneReadsIn()
    {
        start(true);
        ReaderView *reader = AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("Trois pages.pdf")),
            { QStringLiteral("The first page of three."), QStringLiteral("The second page of three."),
                QStringLiteral("The third page of three.") },
            QStringLiteral("Trois pages"));
        QVERIFY(reader);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(reader);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Trois pages"));

        QVERIFY(AppTestSupport::activate(reader));
        PdfView *page = reader->pdfReader()->pdfView();
        page->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(page->hasFocus());
        // A screen reader follows the page it was told of.
        QVERIFY(QAccessible::queryAccessibleInterface(page)->textInterface());
        ScreenReaderEar ear;
        QTest::keyClick(page, Qt::Key_PageDown);
        QTRY_VERIFY(!ear.said().isEmpty());
        QCOMPARE(ear.said(), QStringList { QStringLiteral("Page 2 sur 3. The second page of three.") });
        ear.windowComesBack(reader);
        QCOMPARE(ear.said().last(), QStringLiteral("Trois pages"));
    }

    // What the translation panel tells as it comes is heard once: said as it
    // shows, not again with the panel's other texts before it, nor when the
    // panel is read as it opens or comes back.
    void eachTranslationNoticeIsHeardOnce_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<QString>("notice");
        QTest::newRow("already in the translation language")
            << QStringLiteral("en") << QStringLiteral("failureText")
            << QStringLiteral("Ce passage est déjà dans la langue de traduction.");
        QTest::newRow("translated") << QStringLiteral("fr") << QStringLiteral("translationText") << QString();
        QTest::newRow("no pair for the language")
            << QStringLiteral("ja") << QStringLiteral("failureText") << QString();
    }
    void eachTranslationNoticeIsHeardOnce()
    {
        QFETCH(QString, language);
        QFETCH(QString, shownIn);
        QFETCH(QString, notice);
        start(true);
        app->settings()->setTranslationLanguage(language);
        const QString passage = QStringLiteral("The old sailor walked slowly down to the harbour.");
        ReaderView *reader = AppTestSupport::openNewPdf(
            *window, env->path(QStringLiteral("Le port.pdf")), { passage }, QStringLiteral("Le port"));
        QVERIFY(reader);
        ScreenReaderEar ear;
        TranslationPanel *panel = AppTestSupport::translatePassage(reader, passage);
        QVERIFY(panel);
        auto *shown = panel->findChild<QLabel *>(shownIn);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible() && !shown->text().isEmpty(), 30000);
        if (!notice.isEmpty())
            QCOMPARE(shown->text(), notice);
        const QString told = shown->text();
        QTRY_COMPARE(ear.timesHeard(told), 1);
        ear.windowComesBack(panel);
        QVERIFY2(ear.timesHeard(told) == 1, qPrintable(ear.said().join(QStringLiteral(" | "))));
        // The panel's other texts are still read with it.
        QVERIFY2(ear.said().last().contains(passage), qPrintable(ear.said().last()));
    }

    // Controls read with what they show: play/pause says whether it plays
    // (a check box's "cochée" said neither), car mode's language badge its
    // languages (a label is read by its name alone).
    void controlsAreReadWithWhatTheyShow()
    {
        start(true);
        ReaderView *reader = AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("Écoute.pdf")),
            { QStringLiteral(
                "The wind rose over the moor. The night fell without a sound. The lamps were lit.") },
            QStringLiteral("Écoute"));
        QVERIFY(reader);
        auto *listen = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Écouter"));
        QVERIFY(listen);
        listen->click();
        QTRY_VERIFY_WITH_TIMEOUT(reader->narrationBar() && reader->listening()->player(), 30000);
        NarrationPlayer *player = reader->listening()->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->state().isSpeaking(), 30000);
        QAbstractButton *playPause
            = AppTestSupport::control(reader->narrationBar(), QStringLiteral("Lecture ou pause"));
        QVERIFY(playPause);
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(playPause);
        QCOMPARE(control->role(), QAccessible::PushButton);
        QVERIFY(!control->state().checkable);
        QCOMPARE(control->text(QAccessible::Description), QStringLiteral("En lecture"));
        playPause->click();
        QTRY_VERIFY(player->state().isPaused());
        QCOMPARE(control->text(QAccessible::Description), QStringLiteral("En pause"));

        reader->toolbar()->action(ReaderToolbar::Item::driving)->trigger();
        DrivingModeView *car = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((car = AppTestSupport::visibleDialog<DrivingModeView>()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!car->nowPlaying()->badgeText().isEmpty(), 30000);
        QCOMPARE(car->nowPlaying()->badgeText(), QStringLiteral("EN"));
        QLabel *badge = nullptr;
        for (QLabel *label : car->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == QStringLiteral("EN"))
                badge = label;
        }
        QVERIFY(badge);
        QCOMPARE(QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name),
            QStringLiteral("Langue de lecture audio\u00a0: anglais"));
        car->exitButton()->click();
        QTRY_VERIFY(!AppTestSupport::visibleDialog<DrivingModeView>());
    }

    // A combo box is named for what it chooses, its entry read as its value.
    void comboBoxesAreNamedByTheirRole()
    {
        start(true);
        window->settingsAction()->trigger();
        QTRY_VERIFY(window->settingsSheet() && window->settingsSheet()->isVisible());
        const auto combos = window->settingsSheet()->findChildren<QComboBox *>();
        QVERIFY(!combos.isEmpty());
        for (QComboBox *combo : combos) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(combo);
            QVERIFY(node);
            const QString name = node->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), qPrintable(combo->objectName()));
            if (!combo->currentText().isEmpty()) {
                QVERIFY2(name != combo->currentText(), qPrintable(name));
                QCOMPARE(node->text(QAccessible::Value), combo->currentText());
            }
        }
    }
};

LIRABEL_TEST(FrenchAndScreenReaderTests);
#include "tst_FrenchAndScreenReader.moc"
