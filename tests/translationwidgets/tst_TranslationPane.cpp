#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/LanguageDetection.h"
#include "LirabelUI/translation/LanguageModelPassageEngine.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/translation/ModelServerFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {
QList<NarrationSegment> passage(const QStringList &texts)
{
    QList<NarrationSegment> list;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        NarrationSegment s;
        s.text = texts[i];
        s.locator = QStringLiteral("12");
        s.sourceRange = TextRange { i * 100, i * 100 + texts[i].size() };
        list << s;
    }
    return list;
}

void wait(const QFuture<void> &future)
{
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
}

struct PaneFixture {
    explicit PaneFixture(
        std::shared_ptr<OnDeviceTranslator> engine = std::make_shared<FakeOnDeviceTranslator>())
        : pane(&page, engine)
    {
        pane.resize(380, 600);
    }
    TestEnvironment environment;
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(environment.path("translations.json"));
    BilingualPage page { cache, QStringLiteral("es"), QStringLiteral("apple.translation") };
    TranslationPane pane;

    template <typename T> T *find(const char *name) const
    {
        return pane.findChild<T *>(QString::fromLatin1(name));
    }
    QStringList actionTexts() const
    {
        QStringList texts;
        for (QAction *action : find<QToolButton>("actionsButton")->menu()->actions())
            if (action->isVisible())
                texts << action->text();
        return texts;
    }
};
} // namespace

class TranslationPaneTests : public QObject
{
    Q_OBJECT
private slots:
    void emptyPageShowsThePlaceholderAndStartsNothing()
    {
        PaneFixture f;
        f.pane.show();
        QVERIFY(f.pane.findChild<QLabel *>("emptyTitle")->isVisible());
        QCOMPARE(f.pane.findChild<QLabel *>("emptyTitle")->text(), QStringLiteral("Rien à traduire ici"));
        QVERIFY(!f.pane.controller()->driver().configuration());
        QVERIFY(!f.page.isWorking());
        QCOMPARE(f.actionTexts(), (QStringList { "Retraduire cette page", "Actualiser le passage" }));
        QCOMPARE(f.find<QToolButton>("languageButton")->accessibleName(),
            QStringLiteral("Langue de traduction\u00a0: Espagnol"));
    }

    // A pane shown while its passage is on its way shows the progress, not
    // the empty page; once none comes, the empty page.
    void passageOnItsWayShowsProgressNotThePlaceholder()
    {
        PaneFixture f;
        f.page.expectPassage();
        f.pane.show();
        QVERIFY(!f.pane.findChild<QLabel *>("emptyTitle")->isVisible());
        QVERIFY(f.pane.findChild<QProgressBar *>()->isVisible());
        QVERIFY(!f.find<QPushButton>("stopButton")->isVisible());
        wait(f.page.load({}));
        QVERIFY(f.pane.findChild<QLabel *>("emptyTitle")->isVisible());
        QVERIFY(!f.pane.findChild<QProgressBar *>()->isVisible());
    }

    void cachedPassageShowsTheCheckMarkAtOnce()
    {
        PaneFixture f;
        f.cache->store("Una frase.", "One sentence here.", "es", "apple.translation");
        f.pane.show();
        wait(f.page.load(passage({ "One sentence here." })));
        QVERIFY(f.find<QLabel>("doneMark")->isVisible());
        QVERIFY(!f.find<QPushButton>("stopButton")->isVisible());
        QCOMPARE(f.pane.rowLabel(0)->text(), QStringLiteral("Una frase."));
        QCOMPARE(f.pane.rowLabel(0)->textFormat(), Qt::PlainText);
        QVERIFY(!f.pane.controller()->driver().configuration());
    }

    void failureIsShownAndTheRetryClearsIt()
    {
        auto engine = std::make_shared<FakeOnDeviceTranslator>();
        engine->setFailure("Second sentence here.", QStringLiteral("<b>Moteur</b> en panne"));
        PaneFixture f(engine);
        f.pane.show();
        wait(f.page.load(passage({ "First sentence here.", "Second sentence here." })));
        QTRY_VERIFY(f.find<QLabel>("noticeText")->isVisible());
        QCOMPARE(f.find<QLabel>("noticeText")->text(), QStringLiteral("<b>Moteur</b> en panne"));
        QCOMPARE(f.find<QLabel>("noticeText")->textFormat(), Qt::PlainText);
        QCOMPARE(f.actionTexts().first(), QStringLiteral("Réessayer la traduction"));
        // The untranslated row stands in with its source, in italics.
        QCOMPARE(f.pane.rowLabel(1)->text(), QStringLiteral("Second sentence here."));
        QVERIFY(f.pane.rowLabel(1)->font().italic());
        QVERIFY(!f.pane.rowLabel(0)->font().italic());

        // A new passage waits for the user, who retries.
        wait(f.page.load(passage({ "Third sentence here." })));
        QCOMPARE(f.pane.rowLabel(0)->text(), QStringLiteral("Third sentence here."));
        f.find<QToolButton>("actionsButton")->menu()->actions().first()->trigger();
        QTRY_COMPARE(f.pane.rowLabel(0)->text(), QStringLiteral("es:Third sentence here."));
        QVERIFY(!f.find<QLabel>("noticeText")->isVisible());
        QCOMPARE(f.actionTexts().first(), QStringLiteral("Retraduire cette page"));
    }

    void stopHidesTheProgressAndKeepsTheRows()
    {
        auto engine = std::make_shared<FakeOnDeviceTranslator>();
        engine->hold();
        PaneFixture f(engine);
        f.pane.show();
        wait(f.page.load(passage({ "First sentence here." })));
        QTRY_VERIFY(f.find<QPushButton>("stopButton")->isVisible());
        QVERIFY(f.pane.findChild<QProgressBar *>()->isVisible());
        f.find<QPushButton>("stopButton")->click();
        QVERIFY(!f.find<QPushButton>("stopButton")->isVisible());
        QVERIFY(!f.page.isWorking());
        engine->release();
    }

    void spokenRowIsMarkedAndShowsTheNarratedTranslation()
    {
        PaneFixture f;
        f.pane.show();
        const QList<NarrationSegment> segments = passage({ "First sentence here.", "Second sentence here." });
        wait(f.page.load(segments));
        QTRY_VERIFY(f.page.pendingRows().isEmpty());
        f.pane.setNarrationFocus(NarrationFocus { segments[1], QStringLiteral("Segunda frase narrada.") });
        QCOMPARE(f.pane.rowLabel(1)->text(), QStringLiteral("Segunda frase narrada."));
        QCOMPARE(f.pane.rowLabel(1)->accessibleDescription(), QStringLiteral("Phrase en cours de lecture"));
        QCOMPARE(f.pane.rowLabel(0)->accessibleDescription(), QString());
        f.pane.setNarrationFocus(std::nullopt);
        QCOMPARE(f.pane.rowLabel(1)->accessibleDescription(), QString());
        QCOMPARE(f.pane.rowLabel(1)->text(), QStringLiteral("es:Second sentence here."));
    }

    void passagesFollowingEachOtherShowTheirRowsInOrder()
    {
        PaneFixture f;
        f.pane.show();
        // An empty sentence gets no row, so row ids leave gaps.
        wait(f.page.load(passage({ "One here.", "", "Three here." })));
        QTRY_VERIFY(f.page.pendingRows().isEmpty());
        QLabel *first = f.pane.rowLabel(0);
        const QList<QStringList> passages = { { "Four here.", "Five here.", "Six here." },
            { "Seven here.", "" }, { "Eight here.", "", "Nine here.", "Ten here." } };
        for (const QStringList &texts : passages) {
            wait(f.page.load(passage(texts)));
            QTRY_VERIFY(f.page.pendingRows().isEmpty());
            QCOMPARE(f.pane.rowLabel(0), first); // kept, not made again
            QLayout *rows = first->parentWidget()->layout();
            int shown = 0;
            for (int id = 0; id < texts.size() + 1; ++id) {
                QLabel *row = f.pane.rowLabel(id);
                if (id >= texts.size() || texts[id].isEmpty()) {
                    QVERIFY(!row);
                    continue;
                }
                QVERIFY(row && row->isVisible());
                QCOMPARE(rows->indexOf(row), shown++);
                QCOMPARE(row->text(), QStringLiteral("es:") + texts[id]);
            }
            QCOMPARE(rows->count(), shown);
        }
    }

    void bookTextIsNeverReadAsMarkup()
    {
        PaneFixture f;
        f.pane.show();
        wait(f.page.load(passage({ "<b>Bold</b> & <img src=x> here." })));
        QTRY_VERIFY(f.page.pendingRows().isEmpty());
        QLabel *row = f.pane.rowLabel(0);
        QCOMPARE(row->textFormat(), Qt::PlainText);
        QCOMPARE(row->text(), QStringLiteral("es:<b>Bold</b> & <img src=x> here."));
        // The tooltip shows the original as text, its markup escaped.
        QHelpEvent hover(QEvent::ToolTip, row->rect().center(), row->mapToGlobal(row->rect().center()));
        QApplication::sendEvent(row, &hover);
        const QString tip = QToolTip::text();
        QVERIFY2(tip.contains("&lt;b&gt;Bold&lt;/b&gt;") && tip.contains("&amp;") && tip.contains("&lt;img"),
            qPrintable(tip));
        QVERIFY(!tip.contains("<b>") && !tip.contains("<img"));
        // A screen reader hears no markup after the row's text.
        QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description), QString());
    }

    void languagePickGoesToTheReader()
    {
        PaneFixture f;
        QSignalSpy picked(&f.pane, &TranslationPane::languageSelected);
        QMenu *menu = f.find<QToolButton>("languageButton")->menu();
        QCOMPARE(menu->actions().size(), 25); // the section title and the 24 languages
        menu->actions().at(3)->trigger(); // after the title: fr, en, es
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("es"));
    }

    void secondEngineAddsTheWholeBookItem()
    {
        class Idle : public PassageEngine
        {
            void start(BilingualPage *) override { }
            void cancel() override { }
        };
        PaneFixture f;
        f.pane.setPassageEngine(std::make_unique<Idle>());
        QCOMPARE(f.actionTexts(),
            (QStringList { "Retraduire cette page", "Traduire tout le livre", "Actualiser le passage" }));
    }

    // With no on-device pair, "Traduire tout le livre" has the model translate
    // the rows; its answers, markup included, are shown as plain text.
    void languageModelTranslatesThePendingRows_data() { addBothForms(); }
    void languageModelTranslatesThePendingRows()
    {
        QFETCH(ModelServerFixture::Form, form);
        ModelServerFixture model(form);
        model.server.enqueue(model.answer(QStringLiteral("<b>Erster</b> Satz & <img src=x>.")));
        model.server.enqueue(model.answer(QStringLiteral("Zweiter Satz.")));
        PaneFixture f(std::make_shared<UnavailableTranslator>());
        QSettings settings(f.environment.path("settings.ini"), QSettings::IniFormat);
        LanguageModel::UsageMeter meter(settings);
        f.pane.setPassageEngine(std::make_unique<LanguageModelPassageEngine>(model.client(), &meter));
        f.pane.show();
        wait(f.page.setTargetLanguage(QStringLiteral("de")));
        wait(f.page.load(passage({ "First sentence here.", "Second sentence here." })));
        QTRY_VERIFY(f.find<QLabel>("noticeText")->isVisible());
        QAction *wholeBook = f.find<QToolButton>("actionsButton")->menu()->actions().at(1);
        QCOMPARE(wholeBook->text(), QStringLiteral("Traduire tout le livre"));
        wholeBook->trigger();
        QVERIFY(!f.find<QLabel>("noticeText")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(f.find<QLabel>("doneMark")->isVisible(), 20000);
        QCOMPARE(f.pane.rowLabel(0)->text(), QStringLiteral("<b>Erster</b> Satz & <img src=x>."));
        QCOMPARE(f.pane.rowLabel(0)->textFormat(), Qt::PlainText);
        QVERIFY(!f.pane.rowLabel(0)->font().italic());
        QCOMPARE(f.pane.rowLabel(1)->text(), QStringLiteral("Zweiter Satz."));
        QVERIFY(model.systemText(model.server.last()).startsWith("Tu traduis en allemand (de) "));
    }

    // "Arrêter" while the model is silent removes the progress at once and
    // keeps the rows as they are.
    void stopEndsTheLanguageModelRun()
    {
        ModelServerFixture model(ModelServerFixture::Form::openAICompatible);
        model.server.enqueue(model.answer(QStringLiteral("Una frase.")));
        model.server.enqueue(LoopbackModelServer::Reply::silent());
        PaneFixture f(std::make_shared<UnavailableTranslator>());
        f.pane.setPassageEngine(std::make_unique<LanguageModelPassageEngine>(model.client(), nullptr));
        f.pane.show();
        wait(f.page.load(passage({ "First sentence here.", "Second sentence here." })));
        f.pane.controller()->startPassageEngine();
        QTRY_COMPARE_WITH_TIMEOUT(model.server.received().size(), 2, 10000);
        QVERIFY(f.find<QPushButton>("stopButton")->isVisible());
        f.find<QPushButton>("stopButton")->click();
        QVERIFY(!f.find<QPushButton>("stopButton")->isVisible());
        QVERIFY(!f.pane.findChild<QProgressBar *>()->isVisible());
        QCOMPARE(f.pane.rowLabel(0)->text(), QStringLiteral("Una frase."));
        QVERIFY(f.pane.rowLabel(1)->font().italic());
    }

    void pairNoEngineServesSaysWhatToInstall()
    {
        PaneFixture f(std::make_shared<UnavailableTranslator>());
        f.pane.show();
        wait(f.page.load(passage({ "First sentence here." })));
        QTRY_COMPARE(f.find<QLabel>("noticeText")->text(), UnavailableTranslator::message());
    }

    void realApertiumTranslatesThePassageIntoSpanish()
    {
        PaneFixture f(makeApplicationTranslator());
        f.pane.show();
        wait(f.page.load(passage({ "The cat is sleeping on the table.", "I like green apples." })));
        QTRY_VERIFY_WITH_TIMEOUT(f.find<QLabel>("doneMark")->isVisible(), 20000);
        QVERIFY2(f.pane.rowLabel(0)->text().contains("gato"), qPrintable(f.pane.rowLabel(0)->text()));
        QVERIFY2(f.pane.rowLabel(1)->text().contains("manzanas"), qPrintable(f.pane.rowLabel(1)->text()));
    }
};
LIRABEL_TEST(TranslationPaneTests);

#include "tst_TranslationPane.moc"
