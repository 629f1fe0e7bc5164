#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "LirabelUI/translation/widgets/EmptyStateView.h"
#include "LirabelUI/translation/widgets/PaneNoticeBar.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QAccessibleActionInterface>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr int engineTimeout = 30000;

const QString passage = QStringLiteral("The old sailor walked slowly down to the harbour.");
// A page full of text: its rows run past the bottom of the pane.
const QStringList pageLines { passage, QStringLiteral("The boats were already out at sea."),
    QStringLiteral("He sat on the wall and watched the gulls for a long time."),
    QStringLiteral("The wind came from the west and smelled of salt."),
    QStringLiteral("A small girl ran along the beach with her dog."),
    QStringLiteral("The baker opened his shop at six in the morning."),
    QStringLiteral("Fishermen sold their catch on the stone quay."),
    QStringLiteral("The church bell rang nine times over the village."),
    QStringLiteral("Clouds were gathering above the green hills."),
    QStringLiteral("His wife had made soup with fresh vegetables."),
    QStringLiteral("Children played football in the narrow street."),
    QStringLiteral("The lighthouse keeper climbed the long stairs."),
    QStringLiteral("Old nets were drying in the afternoon sun."),
    QStringLiteral("A red boat came back before the storm."),
    QStringLiteral("The teacher read a story to the whole class."),
    QStringLiteral("Rain began to fall on the roofs of the houses."),
    QStringLiteral("The cat slept near the warm kitchen stove."),
    QStringLiteral("Everybody went home when the night came.") };

// An environment variable set for one test and put back after it.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// What stands between the reader and a translated passage.
enum class Trouble {
    engineAnswersNothing, // the on-device engine exits cleanly with no text
    pairNotInstalled, // the pane's language has no installed pair (Italian)
    modelUnreachable, // "Traduire tout le livre" with nothing listening at the model's address
    nothingForTheModel, // "Traduire tout le livre" on a passage translated already
};

// How the user presses a button.
enum class Means { keyboard, assistive };

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    explicit ShowCounter(QWidget *watched) { watched->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(Trouble)
Q_DECLARE_METATYPE(Means)

using AppTestSupport::visibleDialog;

// The on-device engine failing or missing, as a reader meets it in the real
// window: a desktop locale Apertium cannot load, an engine that dies or
// answers nothing, a pane language with no installed pair, and the language
// model asked to translate a passage that is translated already. Each is said
// in French where the user looks ("Bilingue", "Traduire"), never left as grey
// rows that wait for ever.
class EngineFailureJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<ScopedVariable> path;
    std::unique_ptr<ScopedVariable> locale;
    std::unique_ptr<LoopbackModelServer> model;
    QPointer<ReaderView> reader;

    // A stand-in "apertium" ahead of the real one on PATH: it lists the real
    // pairs, swallows the text and ends with exitCode, printing nothing.
    void putSilentEngineOnPath(int exitCode)
    {
        const QString folder = env->path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(folder));
        QFile script(folder + QStringLiteral("/apertium"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        const QByteArray body = "#!/bin/sh\n"
                                "if [ \"$1\" = -l ]; then exec /usr/bin/apertium -l; fi\n"
                                "cat >/dev/null\n"
                                "exit "
            + QByteArray::number(exitCode) + "\n";
        QVERIFY(script.write(body) == body.size());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        path = std::make_unique<ScopedVariable>("PATH", folder.toUtf8() + ':' + qgetenv("PATH"));
    }

    // The book open in the reader, translated into language; with a model,
    // at modelAddress, or the loopback model when none is given.
    void openTheBook(bool withModel = false, const QString &language = QStringLiteral("fr"),
        const std::optional<QUrl> &modelAddress = std::nullopt)
    {
        if (withModel && !modelAddress)
            model = std::make_unique<LoopbackModelServer>();
        const std::optional<QUrl> address = model ? std::optional(model->baseURL()) : modelAddress;
        AppTestSupport::StartOptions options;
        options.settings = [language, address](AppSettings *settings) {
            settings->setTranslationLanguage(language);
            if (address) {
                settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
                settings->setLlmBaseURLText(address->toString());
                settings->setLlmModel(QStringLiteral("test-model"));
            }
        };
        QVERIFY(startApp(std::move(options)));

        const QString pdf = env->path(QStringLiteral("harbour.pdf"));
        TestPdfs::writeTextPdf(pdf, { pageLines.join(QLatin1Char('\n')) }, QStringLiteral("The Harbour"));
        window->openFiles({ pdf });
        reader = AppTestSupport::openOnlyBook(*window);
        QVERIFY(reader);
    }

    QToolButton *toolbarButton(const QString &name) const
    {
        return AppTestSupport::control<QToolButton>(reader->toolbar(), name);
    }

    TranslationPane *showBilingual()
    {
        QToolButton *bilingual = toolbarButton(QStringLiteral("Bilingue"));
        if (!bilingual)
            return nullptr;
        bilingual->click();
        TranslationPane *pane = reader->translationPane();
        return pane && pane->isVisible() ? pane : nullptr;
    }

    // The run over: nothing pending work, the rows either translated or said failed.
    bool paneSettled() const
    {
        BilingualPage *page = reader->bilingualPage();
        return page && !page->rows().isEmpty() && !page->isWorking()
            && (page->pendingRows().isEmpty() || page->failure());
    }

    // What the bar over the rows says; empty while it is hidden.
    static QString shownFailure(TranslationPane *pane)
    {
        auto *bar = pane->findChild<PaneNoticeBar *>();
        return bar && bar->isVisible() ? bar->message() : QString();
    }

    // Shown whole where the user looks: inside the reader's window on the
    // screen and not scrolled out of sight.
    static bool wholeInView(QWidget *widget)
    {
        if (!widget || !widget->isVisible())
            return false;
        QWidget *window = widget->window();
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        return window->height() <= 800 && window->rect().contains(inWindow)
            && widget->visibleRegion().boundingRect() == widget->rect();
    }

    // True when a notification of window, as a screen reader is given it,
    // said text last.
    static bool announced(QWidget *window, const QString &text)
    {
        const auto announcements = window->findChildren<SpokenAnnouncement *>();
        return std::any_of(announcements.cbegin(), announcements.cend(), [&](SpokenAnnouncement *spoken) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(spoken->notice());
            return accessible && accessible->role() == QAccessible::Notification
                && accessible->text(QAccessible::Name) == text;
        });
    }

    // "Traduire tout le livre", once the model's client is ready.
    static bool translateTheWholeBook(TranslationPane *pane)
    {
        auto *actions = pane->findChild<QToolButton *>(QStringLiteral("actionsButton"));
        return QTest::qWaitFor(
            [&] { return AppTestSupport::chooseInMenuOf(actions, QStringLiteral("Traduire tout le livre")); },
            engineTimeout);
    }

    static QPushButton *retryButton(TranslationPane *pane)
    {
        return pane->findChild<QPushButton *>(QStringLiteral("retryButton"));
    }

    // Presses button with the keyboard alone (from the pane's actions menu,
    // Tab then Space) or through its accessibility action.
    void press(QPushButton *button, Means means)
    {
        if (means == Means::assistive) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
        auto *actions = reader->translationPane()->findChild<QToolButton *>(QStringLiteral("actionsButton"));
        actions->setFocus(Qt::TabFocusReason);
        QTest::keyClick(actions, Qt::Key_Tab);
        QCOMPARE(reader->focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
    }

    // "Traduire" on the page's first sentence, selected by a triple click.
    TranslationPanel *translateFirstSentence()
    {
        PdfView *view = reader->pdfReader()->pdfView();
        const PageText text = view->document()->pageText(0);
        const int at = int(text.text.indexOf(passage));
        if (at < 0)
            return nullptr;
        const QPoint onLine = view->mapFromPage(0, text.lineRects(at, at + 5).first()).center().toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        if (!QTest::qWaitFor([&] { return reader->pdfReader()->controller()->selection().has_value(); }))
            return nullptr;
        QToolButton *translate = toolbarButton(QStringLiteral("Traduire"));
        if (!translate)
            return nullptr;
        translate->click();
        TranslationPanel *panel = nullptr;
        (void)QTest::qWaitFor([&] { return (panel = visibleDialog<TranslationPanel>()) != nullptr; });
        return panel;
    }

    // The visible label under root that contains text.
    static QLabel *labelContaining(QWidget *root, const QString &text)
    {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().contains(text))
                return label;
        }
        return nullptr;
    }

private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        if (auto *panel = visibleDialog<TranslationPanel>())
            panel->close();
        reader.clear();
        const bool left = leaveHome();
        model.reset();
        path.reset();
        locale.reset();
        QVERIFY(left);
    }

    // A French desktop whose fr_FR locale was never generated: Apertium's
    // tools abort on it, yet the page comes out in French.
    void bilingualTranslatesWhateverTheDesktopLocale()
    {
        locale = std::make_unique<ScopedVariable>("LC_ALL", QByteArrayLiteral("xx_NOWHERE.UTF-8"));
        openTheBook();
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        BilingualPage *page = reader->bilingualPage();
        QVERIFY2(!page->failure(), qPrintable(page->failure().value_or(QString())));
        QVERIFY(page->pendingRows().isEmpty());
        const QString first = pane->rowLabel(page->rows().first().id)->text();
        QVERIFY2(first.startsWith(QStringLiteral("Le marin")), qPrintable(first));
    }

    // The same in car mode, listening in French: the chunks come translated,
    // not the book in English with "Traduction indisponible".
    void carModeTranslatesWhateverTheDesktopLocale()
    {
        locale = std::make_unique<ScopedVariable>("LC_ALL", QByteArrayLiteral("xx_NOWHERE.UTF-8"));
        openTheBook();
        app->settings()->setDrivingLanguage(QStringLiteral("fr"));
        QToolButton *car = toolbarButton(QStringLiteral("Mode voiture"));
        QVERIFY(car);
        car->click();
        DrivingMode *mode = app->services().driving;
        QTRY_VERIFY_WITH_TIMEOUT(
            visibleDialog<DrivingModeView>() && mode->player()->state().isSpeaking(), engineTimeout);
        QCOMPARE(mode->notice(), std::nullopt);
        QCOMPARE(mode->languageBadge(), std::optional<QString>(QStringLiteral("EN → FR")));
        const NarrationState::Utterance *heard = mode->player()->state().utterance();
        QVERIFY(heard);
        QVERIFY2(heard->text.startsWith(QStringLiteral("Le marin")), qPrintable(heard->text));
        visibleDialog<DrivingModeView>()->exitButton()->click();
        QTRY_VERIFY(!visibleDialog<DrivingModeView>());
    }

    // A pane opened on a page full of text waits for its rows with the
    // translation's progress; it never says first that there is nothing to
    // translate.
    void thePaneOpensOnTheTextItWaitsFor()
    {
        openTheBook();
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        auto *empty = pane->findChild<EmptyStateView *>();
        QVERIFY(empty);
        QVERIFY(!empty->isVisible());
        auto *progress = pane->findChild<QProgressBar *>();
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->accessibleName(), QStringLiteral("Traduction en cours"));
        ShowCounter emptyShown(empty);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        QCOMPARE(emptyShown.shown, 0);
        QCOMPARE(reader->bilingualPage()->rows().size(), pageLines.size());
        QVERIFY(reader->bilingualPage()->pendingRows().isEmpty());
    }

    // Whatever keeps the passage untranslated is said at the top of the pane,
    // whole on the screen the moment it is known, and spoken to a screen
    // reader; a failure has its retry beside it.
    void whatWentWrongIsSaidWhereTheUserLooks_data()
    {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("retried");
        QTest::newRow("engine answers nothing")
            << Trouble::engineAnswersNothing << QStringLiteral("Apertium") << true;
        QTest::newRow("pair not installed")
            << Trouble::pairNotInstalled << QStringLiteral("apertium-spa-ita") << true;
        QTest::newRow("model unreachable")
            << Trouble::modelUnreachable << QStringLiteral("injoignable") << true;
        QTest::newRow("nothing for the model")
            << Trouble::nothingForTheModel << QStringLiteral("déjà traduite") << false;
    }
    void whatWentWrongIsSaidWhereTheUserLooks()
    {
        QFETCH(Trouble, trouble);
        QFETCH(QString, said);
        QFETCH(bool, retried);
        if (trouble == Trouble::engineAnswersNothing)
            putSilentEngineOnPath(0);
        const bool italian = trouble == Trouble::pairNotInstalled || trouble == Trouble::modelUnreachable;
        const bool withModel = trouble == Trouble::modelUnreachable || trouble == Trouble::nothingForTheModel;
        const std::optional<QUrl> modelAddress = trouble == Trouble::modelUnreachable
            ? std::optional(
                QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(LoopbackModelServer::closedPort())))
            : std::nullopt;
        openTheBook(withModel, italian ? QStringLiteral("it") : QStringLiteral("fr"), modelAddress);
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        if (withModel)
            QVERIFY(translateTheWholeBook(pane));

        auto *text = pane->findChild<QLabel *>(QStringLiteral("noticeText"));
        QVERIFY(text);
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible() && text->text().contains(said), engineTimeout);
        QVERIFY2(wholeInView(text), qPrintable(text->text()));
        QVERIFY(announced(reader, text->text()));
        QCOMPARE(text->accessibleName(), text->text());
        QPushButton *retry = retryButton(pane);
        QCOMPARE(retry->isVisible(), retried);
        if (retried) {
            QVERIFY(wholeInView(retry));
            QCOMPARE(retry->text(), QStringLiteral("Réessayer la traduction"));
            QCOMPARE(retry->accessibleName(), retry->text());
        }
    }

    // "Réessayer la traduction" beside the failure, pressed by keyboard or
    // through its accessibility action once the cause is mended, runs the
    // engine that failed again: the rows come translated and the notice goes.
    void theRetryBesideAFailureRunsItsEngineAgain_data()
    {
        QTest::addColumn<bool>("byModel");
        QTest::addColumn<Means>("means");
        QTest::newRow("device, keyboard") << false << Means::keyboard;
        QTest::newRow("device, accessibility action") << false << Means::assistive;
        QTest::newRow("model, keyboard") << true << Means::keyboard;
        QTest::newRow("model, accessibility action") << true << Means::assistive;
    }
    void theRetryBesideAFailureRunsItsEngineAgain()
    {
        QFETCH(bool, byModel);
        QFETCH(Means, means);
        auto answering = std::make_shared<std::atomic<bool>>(false);
        if (byModel) {
            openTheBook(true, QStringLiteral("it"));
            model->setScript([answering](const LoopbackModelServer::Received &) {
                return *answering ? LoopbackModelServer::Reply::json(
                           200, LoopbackModelServer::openAICompletion(QStringLiteral("Frase tradotta.")))
                                  : LoopbackModelServer::Reply::drop();
            });
        } else {
            putSilentEngineOnPath(0);
            openTheBook();
        }
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        if (byModel)
            QVERIFY(translateTheWholeBook(pane));
        QPushButton *retry = retryButton(pane);
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible() && !reader->bilingualPage()->isWorking(), engineTimeout);
        QVERIFY(reader->bilingualPage()->failure());

        // The cause mended: the real engine back on PATH, the model answering.
        path.reset();
        *answering = true;
        JOURNEY_STEP(press(retry, means));
        QTRY_VERIFY_WITH_TIMEOUT(
            paneSettled() && reader->bilingualPage()->pendingRows().isEmpty(), engineTimeout);
        QVERIFY(!reader->bilingualPage()->failure());
        QVERIFY(shownFailure(pane).isEmpty());
        // The keys stay in the pane, on the menu that offers the retry too.
        if (means == Means::keyboard)
            QCOMPARE(reader->focusWidget(), pane->findChild<QToolButton *>(QStringLiteral("actionsButton")));
        const QString first = pane->rowLabel(reader->bilingualPage()->rows().first().id)->text();
        QVERIFY2(byModel ? first == QStringLiteral("Frase tradotta.")
                         : first.startsWith(QStringLiteral("Le marin")),
            qPrintable(first));
    }

    // An engine that dies, or exits cleanly with nothing, fails the page and
    // the selection with a French message; the rows do not wait for ever.
    void aFailingEngineIsSaid_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("answers nothing") << 0 << QStringLiteral("Apertium n'a rien renvoyé pour ce texte.");
        QTest::newRow("aborts") << 134 << u"La traduction par Apertium a échoué\u00a0: 134"_qs;
    }
    void aFailingEngineIsSaid()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        putSilentEngineOnPath(exitCode);
        openTheBook();
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        BilingualPage *page = reader->bilingualPage();
        QCOMPARE(page->translatedCount(), 0);
        QVERIFY(page->failure());
        QCOMPARE(shownFailure(pane), said);
        QVERIFY(pane->controller()->engineRefused());
        QVERIFY(!pane->findChild<QLabel *>(QStringLiteral("doneMark"))->isVisible());

        TranslationPanel *panel = translateFirstSentence();
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(labelContaining(panel, said), engineTimeout);
        QCOMPARE(labelContaining(panel, said)->text(), said);
        QVERIFY(!labelContaining(panel, QStringLiteral("Traduction…")));
    }

    // Italian has no installed pair from English: the pane and "Traduire" say
    // which languages lack one and which Debian package links them.
    void aLanguageWithoutAPairSaysWhatToInstall()
    {
        openTheBook();
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        auto *language = pane->findChild<QToolButton *>(QStringLiteral("languageButton"));
        QVERIFY(
            AppTestSupport::chooseInMenuOf(language, ReadingLanguages::pickerLabel(QStringLiteral("it"))));
        QTRY_COMPARE(app->settings()->translationLanguage(), QStringLiteral("it"));
        QTRY_VERIFY_WITH_TIMEOUT(!shownFailure(pane).isEmpty(), engineTimeout);
        const QString failure = shownFailure(pane);
        QVERIFY2(failure.contains(QStringLiteral("anglais → italien")), qPrintable(failure));
        // Debian has no English-Italian pair: the Spanish-Italian one joins
        // the English-Spanish pair installed.
        QVERIFY2(failure.contains(QStringLiteral("apertium-spa-ita")), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("espagnol")), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("apertium-eng-ita")), qPrintable(failure));
        QCOMPARE(reader->bilingualPage()->translatedCount(), 0);

        TranslationPanel *panel = translateFirstSentence();
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(labelContaining(panel, QStringLiteral("apertium-spa-ita")), engineTimeout);
    }

    // "Traduire tout le livre" on a passage already translated sends nothing
    // and says so.
    void theLanguageModelWithNothingToTranslateSaysSo()
    {
        openTheBook(true);
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        QVERIFY(reader->bilingualPage()->pendingRows().isEmpty());
        auto *actions = pane->findChild<QToolButton *>(QStringLiteral("actionsButton"));
        QVERIFY(AppTestSupport::chooseInMenuOf(actions, QStringLiteral("Traduire tout le livre")));
        auto *notice = pane->findChild<QLabel *>(QStringLiteral("noticeText"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QStringLiteral("déjà traduite")), qPrintable(notice->text()));
        QCOMPARE(notice->accessibleName(), notice->text());
        QVERIFY(model->received().isEmpty());
        QVERIFY(!reader->bilingualPage()->isWorking());

        // Said of that passage only: a new run clears it.
        QVERIFY(AppTestSupport::chooseInMenuOf(actions, QStringLiteral("Retraduire cette page")));
        QTRY_VERIFY(!notice->isVisible());
    }
};

LIRABEL_TEST(EngineFailureJourneyTests);

#include "tst_JourneyEngineFailures.moc"
