#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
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
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int engineTimeout = 30000;

const QString passage = QStringLiteral("The old sailor walked slowly down to the harbour.");
const QStringList pageLines { passage, QStringLiteral("The boats were already out at sea."),
    QStringLiteral("He sat on the wall and watched the gulls for a long time.") };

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

} // namespace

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

    void openTheBook(bool withModel = false)
    {
        if (withModel)
            model = std::make_unique<LoopbackModelServer>();
        AppTestSupport::StartOptions options;
        options.settings = [this](AppSettings *settings) {
            settings->setTranslationLanguage(QStringLiteral("fr"));
            if (model) {
                settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
                settings->setLlmBaseURLText(model->baseURL().toString());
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

    static QString shownFailure(TranslationPane *pane)
    {
        auto *text = pane->findChild<QLabel *>(QStringLiteral("failureText"));
        return text && text->isVisible() ? text->text() : QString();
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

    // An engine that dies, or exits cleanly with nothing, fails the page and
    // the selection with a French message; the rows do not wait for ever.
    void aFailingEngineIsSaid_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("answers nothing") << 0;
        QTest::newRow("aborts") << 134;
    }
    void aFailingEngineIsSaid()
    {
        QFETCH(int, exitCode);
        putSilentEngineOnPath(exitCode);
        openTheBook();
        TranslationPane *pane = showBilingual();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(paneSettled(), engineTimeout);
        BilingualPage *page = reader->bilingualPage();
        QCOMPARE(page->translatedCount(), 0);
        QVERIFY(page->failure());
        const QString failure = shownFailure(pane);
        QVERIFY2(failure.contains(QStringLiteral("Apertium")) || failure.contains(QStringLiteral("moteur")),
            qPrintable(failure));
        QVERIFY(pane->controller()->engineRefused());
        QVERIFY(!pane->findChild<QLabel *>(QStringLiteral("doneMark"))->isVisible());

        TranslationPanel *panel = translateFirstSentence();
        QVERIFY(panel);
        QLabel *said = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((said = labelContaining(panel, QStringLiteral("Apertium")))
                || (said = labelContaining(panel, QStringLiteral("moteur"))),
            engineTimeout);
        QVERIFY(!labelContaining(panel, QStringLiteral("Traduction…")));
    }

    // Italian has no installed pair from English: the pane and "Traduire" say
    // which languages lack one and what to install.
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
        QVERIFY2(failure.contains(QStringLiteral("apertium-eng-ita")), qPrintable(failure));
        QCOMPARE(reader->bilingualPage()->translatedCount(), 0);

        TranslationPanel *panel = translateFirstSentence();
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(labelContaining(panel, QStringLiteral("apertium-eng-ita")), engineTimeout);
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
