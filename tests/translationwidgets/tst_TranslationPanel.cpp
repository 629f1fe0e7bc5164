#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"
#include "LirabelUI/translation/SentenceTranslationRunner.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "LirabelUI/translation/VocabularyStore.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
const QString sentence = QStringLiteral("The old house at the end of the lane had stood empty for years.");

struct PanelFixture {
    TestEnvironment environment;
    std::shared_ptr<FakeOnDeviceTranslator> engine = std::make_shared<FakeOnDeviceTranslator>();
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(environment.path("translations.json"));
    SentenceTranslator translator { cache, QStringLiteral("es"), engine };
    SentenceTranslationRunner runner { &translator };
    VocabularyStore vocabulary { environment.path("vocabulary.jsonl") };
    TranslationPanel panel { &translator, &vocabulary, 42, QStringLiteral("La Maison") };

    PanelFixture() { panel.show(); }

    template <typename T> T *find(const char *name) const
    {
        return panel.findChild<T *>(QString::fromLatin1(name));
    }
    bool visible(const char *name) const { return find<QWidget>(name)->isVisible(); }
    void translate(const QString &text)
    {
        QSignalSpy looked(&translator, &SentenceTranslator::lookupFinished);
        translator.translate(text);
        QVERIFY(looked.wait(5000));
    }
    void statusIs(LanguageAvailabilityStatus status)
    {
        engine->setDefaultStatus(status);
        QSignalSpy refreshed(&translator, &SentenceTranslator::modelStatusRefreshed);
        translator.refreshModelStatus();
        QVERIFY(refreshed.wait(5000));
    }
};
} // namespace

class TranslationPanelTests : public QObject
{
    Q_OBJECT
private slots:
    void idlePanelShowsOnlyTheStatusLine()
    {
        PanelFixture f;
        f.statusIs(LanguageAvailabilityStatus::unknown);
        QVERIFY(!f.visible("sourceText"));
        QVERIFY(!f.visible("addButton"));
        QVERIFY(f.visible("statusLine"));
        QCOMPARE(f.find<QLabel>("statusLine")->text(), QStringLiteral("Disponibilité inconnue"));
        f.statusIs(LanguageAvailabilityStatus::installed);
        QVERIFY(!f.visible("statusLine"));
    }

    // Until the passage's language is recognised the pair is unknown: the
    // panel shows the passage on its way, never a refusal naming the book's pair.
    void noPairIsNamedWhileThePassageIsRecognised()
    {
        PanelFixture f;
        f.statusIs(LanguageAvailabilityStatus::unsupported);
        QVERIFY(f.visible("statusLine"));
        f.translator.translate(sentence);
        QVERIFY(!f.visible("statusLine"));
        QVERIFY(f.visible("sourceText"));
        QCOMPARE(f.find<QLabel>("sourceText")->text(), sentence);
    }

    void freshAndCachedTranslations()
    {
        PanelFixture f;
        f.statusIs(LanguageAvailabilityStatus::installed);
        f.translate(sentence);
        QTRY_COMPARE(f.find<QLabel>("translationText")->text(), "es:" + sentence);
        QCOMPARE(f.find<QLabel>("sourceText")->text(), sentence);
        QVERIFY(!f.visible("cacheNote"));
        QVERIFY(!f.visible("statusLine"));
        QTRY_VERIFY(f.cache->entry(sentence, "es", SentenceTranslator::engineID()).has_value());
        f.translate(sentence);
        QVERIFY(f.visible("cacheNote"));
    }

    // A notebook file that cannot take the passage: the panel never says it is kept.
    void addThatIsNotSavedSaysSo()
    {
        PanelFixture f;
        QVERIFY(QDir().mkpath(f.vocabulary.file()));
        f.translate(sentence);
        QTRY_VERIFY(f.visible("addButton"));
        auto *add = f.find<QPushButton>("addButton");
        add->click();
        QCOMPARE(add->text(), QStringLiteral("Ajouter au carnet"));
        QVERIFY(add->isEnabled());
        QVERIFY(f.visible("saveFailure"));
        QVERIFY(f.vocabulary.entries().isEmpty());

        QVERIFY(QDir(f.vocabulary.file()).removeRecursively());
        add->click();
        QCOMPARE(add->text(), QStringLiteral("Dans le carnet"));
        QVERIFY(!f.visible("saveFailure"));
    }

    void addButtonFollowsTheNotebook()
    {
        PanelFixture f;
        f.translate(sentence);
        QTRY_VERIFY(f.visible("addButton"));
        auto *add = f.find<QPushButton>("addButton");
        QCOMPARE(add->text(), QStringLiteral("Ajouter au carnet"));
        add->click();
        QCOMPARE(add->text(), QStringLiteral("Dans le carnet"));
        QVERIFY(!add->isEnabled());
        const VocabularyEntry kept = f.vocabulary.entries().first();
        QCOMPARE(kept.term, sentence);
        QCOMPARE(kept.sentence, sentence);
        QCOMPARE(kept.translation, "es:" + sentence);
        QCOMPARE(kept.bookID, 42);
        QCOMPARE(kept.bookTitle, QStringLiteral("La Maison"));
        QCOMPARE(kept.reviewCount, 0);

        // Another language: saved is cleared, the passage is translated again and is already kept.
        QSignalSpy picked(&f.panel, &TranslationPanel::languageSelected);
        f.panel.selectLanguage("de");
        QCOMPARE(picked.size(), 1);
        QTRY_COMPARE(f.find<QLabel>("translationText")->text(), "de:" + sentence);
        QCOMPARE(add->text(), QStringLiteral("Déjà dans le carnet"));
        QVERIFY(!add->isEnabled());
    }

    void languagePickWhileIdleTranslatesNothing()
    {
        PanelFixture f;
        QSignalSpy picked(&f.panel, &TranslationPanel::languageSelected);
        f.panel.selectLanguage("it");
        QCOMPARE(picked.size(), 1);
        QCOMPARE(f.translator.targetLanguageCode(), QStringLiteral("it"));
        QCOMPARE(f.translator.requestToken(), 0);
    }

    void refusalIsShownOnce()
    {
        PanelFixture f;
        f.statusIs(LanguageAvailabilityStatus::unsupported);
        f.translate(sentence);
        QVERIFY(f.visible("failureText"));
        QCOMPARE(f.find<QLabel>("failureText")->text(), UnavailableTranslator::message());
        QVERIFY(!f.visible("statusLine"));
    }

    void languageButtonShowsTheShortCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pt-BR") << "pt-BR"
                               << "PT-BR";
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "ZH";
    }
    void languageButtonShowsTheShortCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        PanelFixture f;
        f.translator.setTargetLanguageCode(code);
        QCOMPARE(f.find<QToolButton>("languageButton")->text(), shown);
        QVERIFY(
            f.find<QToolButton>("languageButton")->accessibleName().startsWith("Langue de traduction\u00a0: "));
    }

    void closeLeavesTheTranslatorClean()
    {
        PanelFixture f;
        f.engine->hold();
        f.translate(sentence);
        QVERIFY(f.translator.pending());
        f.find<QToolButton>("closeButton")->click();
        QVERIFY(!f.panel.isVisible());
        QCOMPARE(f.translator.phase(), SentenceTranslationPhase::idle());
        QCOMPARE(f.translator.pending(), std::nullopt);
        f.engine->release();
    }
};
LIRABEL_TEST(TranslationPanelTests);

#include "tst_TranslationPanel.moc"
