/*
 * Drives the digest screen as a reader would, against a loopback model server, and checks what it
 * shows, sends, stores and charges. ScreenFixture holds the stores, settings, meter and client
 * that the screen borrows, and makeView() returns once the screen has settled on a client. Tests
 * therefore change the fixture first, make the view next, then start a generation and wait for
 * generationEnded or for the store to change. Helpers find widgets by the French text or
 * accessible name they carry. A few tests at the end need no screen and check formatting and PDF
 * text alone.
 */
#include "LanguageModel/LLMError.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/DigestBookText.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "tests/digests/DigestTestSupport.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include "LirabelUI/digests/widgets/DigestScriptRow.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

using S = LoopbackModelServer;

namespace {

// Visibility is judged relative to root, so a widget counts when nothing between it and root is
// hidden, even if root itself is not on screen. Only labels, group titles and push buttons are
// gathered; tool buttons and combo box entries are left out.
QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    for (const QGroupBox *box : root->findChildren<QGroupBox *>()) {
        if (box->isVisibleTo(root))
            texts << box->title();
    }
    for (const QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->isVisibleTo(root))
            texts << button->text();
    }
    return texts;
}

// Matches a fragment inside one widget's text. A sentence split over two labels is not found.
bool showsText(const QWidget *root, const QString &text)
{
    for (const QString &shown : visibleTexts(root)) {
        if (shown.contains(text))
            return true;
    }
    return false;
}

// Needs the exact text and also returns hidden buttons, so a test that cares about visibility asks
// isVisibleTo() itself. The result is null when no button matches, which lets QVERIFY(button(...))
// tell "Générer" from "Régénérer".
QPushButton *button(const QWidget *root, const QString &text)
{
    for (QPushButton *candidate : root->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Combo boxes have no caption of their own to search by, so the accessible name identifies them.
// Callers use the result directly, so renaming a picker makes them dereference null.
QComboBox *picker(const QWidget *root, const QString &name)
{
    for (QComboBox *candidate : root->findChildren<QComboBox *>()) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

// A secret store that counts its look-ups, and those made on the GUI thread.
class WatchedSecretStore final : public SecretStore
{
public:
    std::optional<QByteArray> lookup(const QString &service, const QString &account) override
    {
        // Counted before the look-up, so a key that is not found counts too.
        ++lookups;
        if (QThread::currentThread() == qApp->thread())
            ++lookupsOnGuiThread;
        return m_items.lookup(service, account);
    }
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override
    {
        return m_items.add(service, account, value);
    }
    qint32 remove(const QString &service, const QString &account) override
    {
        return m_items.remove(service, account);
    }
    std::optional<QString> describe(qint32 status) const override { return m_items.describe(status); }

    // Atomic because look-ups may come from a worker while the test reads the counts on the GUI
    // thread.
    std::atomic<int> lookups = 0;
    std::atomic<int> lookupsOnGuiThread = 0;

private:
    FakeSecretStore m_items;
};

// A book's text that never arrives: its reading failed or was given up.
QFuture<QString> unreadableText(const QString &how)
{
    // The exception travels in the future and is thrown again where the result is asked for.
    if (how == QLatin1String("failed"))
        return QtConcurrent::run([]() -> QString { throw std::runtime_error("unreadable PDF"); });
    QPromise<QString> abandoned;
    abandoned.start();
    return abandoned.future(); // the promise cancels it as it goes
}

// A book short enough for one request.
QString shortBook()
{
    return QStringLiteral("Un livre très court. Il dit peu de choses.");
}

} // namespace

// The stores and settings a reader hands the digest screen.
struct ScreenFixture {
    // Members are built from top to bottom and destroyed in reverse. The folder comes first
    // because settings, store and positions live in it, settings precede the meter that takes
    // their defaults, and the server precedes the client pointed at it.
    TestEnvironment env;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(env.path(QStringLiteral("settings.ini")), QSettings::IniFormat));
    LanguageModel::UsageMeter meter { settings->defaults() };
    std::unique_ptr<DigestStore> store = std::make_unique<DigestStore>(env.path(QStringLiteral("Digests")));
    ReadingLocationStore locations { ServerCapabilities {}, std::nullopt,
        env.path(QStringLiteral("Positions")) };
    S server;
    // Tests replace this before makeView(); a screen already made keeps the client it was given.
    std::shared_ptr<const LanguageModel::LLMClient> client = openAIClient(server);
    QString text = shortBook();

    // False: the screen makes its client from the settings, as in the application.
    bool givesClient = true;

    // The screen, shown, once it has made its client.
    std::unique_ptr<DigestView> makeView(DigestGenerationJob::TextProvider provider = {})
    {
        // The text is read when the screen asks for it, not when the view is made. The lambda
        // holds the fixture's address, so the fixture must outlive any generation using it.
        if (!provider)
            provider = [this](DigestScope) { return QtFuture::makeReadyFuture(text); };
        DigestView::ClientFactory factory;
        // The pointer is copied into the factory. A null client still yields a factory, one that
        // answers "no model", whereas givesClient = false leaves the factory empty and sends the
        // screen to its settings.
        if (givesClient)
            factory = [client = client] { return client; };
        // Book 7 is the number tests must use when they fill the store or clear the notes cache.
        // The view gets plain pointers to the fixture's members, so it has to be declared after
        // the fixture and thus destroyed before it.
        auto view = std::make_unique<DigestView>(7, QStringLiteral("Walden"), std::nullopt, settings.get(),
            store.get(), &meter, &locations, provider, factory);
        view->show();
        // Waiting runs the event loop, which lets a client made on a worker be delivered. A
        // timeout only warns; the test goes on and fails at its own checks.
        if (!QTest::qWaitFor([&] { return view->modelChecked(); }, 10000))
            qWarning("the digest screen never made its client");
        return view;
    }
};

class DigestViewTests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Several tests open the player, which must not need a sound device. An output already
        // chosen in the environment is kept.
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }

    void freshScreenOffersTheDefaultPlan()
    {
        ScreenFixture f;
        f.store->load(7);
        f.store->save(makeScript(7, plan(DigestFormat::bookInTwenty)));
        f.store->load(99); // the screen loads its own book
        auto view = f.makeView();
        QCOMPARE(view->plan(), plan(DigestFormat::bookInTwenty));
        // "Régénérer" instead of "Générer" shows that the screen found a stored script for the
        // very plan it proposes.
        QVERIFY(button(view.get(), QStringLiteral("Régénérer")));
        QVERIFY(showsText(view.get(), QStringLiteral("~18 min")));
        QVERIFY(button(view.get(), QStringLiteral("Écouter la version existante"))->isVisibleTo(view.get()));

        // Index 0 is the flash format, for which nothing is stored: the wording goes back to
        // "Générer" and the listening button is hidden, though it still exists as a child.
        picker(view.get(), QStringLiteral("Format"))->setCurrentIndex(0);
        QCOMPARE(view->plan().format, DigestFormat::flash);
        QVERIFY(button(view.get(), QStringLiteral("Générer")));
        QVERIFY(showsText(view.get(), QStringLiteral("~2 min")));
        QVERIFY(!button(view.get(), QStringLiteral("Écouter la version existante"))->isVisibleTo(view.get()));
        QCOMPARE(picker(view.get(), QStringLiteral("Langue du résumé"))->count(), 24);
    }

    void modelSectionSaysWhereTheModelRuns()
    {
        ScreenFixture f;
        // Cap and spending are set before the local model is tried, so the missing line below is
        // due to the model and not to an empty meter.
        f.meter.setMonthlyCapUSD(10);
        f.meter.setSpentThisMonth(2.5);
        {
            auto view = f.makeView();
            QVERIFY(showsText(
                view.get(), QStringLiteral("Sur ton réseau — aucun coût, rien ne sort de la maison")));
            QVERIFY(!showsText(view.get(), QStringLiteral("Dépensé ce mois")));
        }
        // The factory copied the earlier client, so the change needs a new screen; the scopes
        // close each one before the next is made.
        f.client = anthropicClient(f.server);
        {
            auto view = f.makeView();
            // Amounts follow French usage: decimal comma, two decimals, and a no-break space
            // before the colon.
            QVERIFY(showsText(view.get(), QStringLiteral("Dépensé ce mois\u00a0: 2,50 $ sur 10,00 $")));
            // A cap of 0 means no cap to report, and the open screen must follow the meter without
            // being rebuilt.
            f.meter.setMonthlyCapUSD(0);
            QVERIFY(!showsText(view.get(), QStringLiteral("Dépensé ce mois")));
        }
        // A cloud model without prices is never charged: no spending line.
        f.meter.setMonthlyCapUSD(10);
        f.client = std::make_shared<LanguageModel::OpenAICompatibleClient>(
            QUrl(QStringLiteral("https://models.example.com/v1")), QStringLiteral("m"), std::nullopt);
        auto view = f.makeView();
        // Confirms that this client counts as cloud, so the absent line comes from the missing
        // prices and not from a local address.
        QCOMPARE(f.client->descriptor().location, LanguageModel::LLMDescriptor::Location::cloud);
        QVERIFY(!showsText(view.get(), QStringLiteral("Dépensé ce mois")));
    }

    void withoutAModelNothingCanBeGenerated()
    {
        ScreenFixture f;
        // The check for a client still completes here; it simply ends with none.
        f.client = nullptr;
        auto view = f.makeView();
        QVERIFY(showsText(view.get(), QStringLiteral("Aucun modèle configuré.")));
        QVERIFY(!button(view.get(), QStringLiteral("Générer"))->isEnabled());
        // Called directly, past the disabled button: generate() has to refuse by itself.
        view->generate();
        QVERIFY(!view->progress());
    }

    void generatedDigestIsSavedAndOpened()
    {
        ScreenFixture f;
        // One queued reply is enough, since a book this short goes straight to the script without
        // reading notes.
        f.server.enqueue(S::Reply::json(200, S::openAICompletion(QStringLiteral("Le script du livre."))));
        auto view = f.makeView();
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        button(view.get(), QStringLiteral("Générer"))->click();
        // Progress is set before click() returns, which closes the door to a second click at once.
        QVERIFY(view->progress());
        QVERIFY(!button(view.get(), QStringLiteral("Générer"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QVERIFY(!view->progress());
        QVERIFY(!view->failure());
        QCOMPARE(f.store->scripts().size(), 1);
        QCOMPARE(f.store->scripts().first().text, QStringLiteral("Le script du livre."));
        QVERIFY(view->playbackView());
        // The player opens by itself at the end, on the same script that was stored.
        QCOMPARE(view->playbackView()->script(), f.store->scripts().first());
        QVERIFY(showsText(view.get(), QStringLiteral("Le livre en 20 minutes")));
        view->playbackView()->closeView();
        QVERIFY(button(view.get(), QStringLiteral("Régénérer")));
        // The request ends with the book's text, after whatever instructions precede it.
        QVERIFY(userText(f.server.last()).endsWith(shortBook()));
    }

    void capReachedRefusesBeforeAnyRequest()
    {
        ScreenFixture f;
        // The cap concerns money, so a client with prices is needed; it also points at the
        // loopback server, where a request would be seen.
        f.client = anthropicClient(f.server);
        f.meter.setMonthlyCapUSD(1);
        // 1.5 spent against a cap of 1 is already over, and the error reports the two amounts in
        // that order.
        f.meter.record(1.5);
        auto view = f.makeView();
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        view->generate();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(view->failure(), LanguageModel::LLMError::budgetExceeded(1.5, 1).errorDescription());
        QVERIFY(!view->progress());
        QVERIFY(f.server.received().isEmpty());
        QVERIFY(f.store->scripts().isEmpty());
    }

    void unreadableTextEndsTheGeneration_data()
    {
        // The second column is a fragment: the failure shown may say more around it.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("failure");
        QTest::newRow("failed") << QStringLiteral("failed")
                                << QStringLiteral("Le texte du livre n'a pas pu être lu.");
        // Nothing to summarise: the generator's own refusal.
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << QStringLiteral("aucun texte à résumer");
    }

    void unreadableTextEndsTheGeneration()
    {
        QFETCH(QString, how);
        QFETCH(QString, failure);
        ScreenFixture f;
        // The row's value is copied into the provider, which the screen calls later, when the
        // generation starts.
        auto view = f.makeView([how](DigestScope) { return unreadableText(how); });
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        view->generate();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QVERIFY(!view->progress());
        QVERIFY(view->failure());
        QVERIFY2(view->failure()->contains(failure), qPrintable(*view->failure()));
        QVERIFY(showsText(view.get(), failure));
        // A failed generation must leave the screen ready for another try.
        QVERIFY(button(view.get(), QStringLiteral("Générer"))->isEnabled());
        QVERIFY(f.server.received().isEmpty());
    }

    // The key is read off the GUI thread, when the screen opens: never per
    // progress step or picker change.
    void keychainIsReadOnceAndOffTheGuiThread()
    {
        auto secrets = std::make_shared<WatchedSecretStore>();
        // Installed before the fixture, so that the key written through the settings lands in the
        // watched store, and removed after the fixture is gone.
        const Keychain::ScopedBackend backend(secrets);
        ScreenFixture f;
        f.givesClient = false;
        f.settings->setLlmBaseURLText(f.server.baseURL().toString());
        f.settings->setLlmModel(QStringLiteral("qwen3-test"));
        f.settings->setLlmAPIKey(QStringLiteral("sk-local"));
        // Notes left by an earlier run would be reused and lower the number of requests counted
        // below.
        DigestNotesCache().removeAll(7);
        // Three chunks and their merges: several progress steps.
        QStringList paragraphs;
        // Each paragraph is one repeated letter, a different one each time, so the chunks have
        // different contents.
        for (int i = 0; i < 3; ++i)
            paragraphs << QString(80000, QChar(u'a' + i));
        f.text = paragraphs.join(u'\n');
        // A script answers any number of requests, which spares the test from knowing how many
        // merges follow the notes.
        f.server.setScript([](const S::Received &) {
            return S::Reply::json(200, S::openAICompletion(QStringLiteral("Notes ou script.")));
        });
        // Storing the settings may itself touch the keychain, so counting starts from zero just
        // before the screen opens.
        secrets->lookups = 0;
        secrets->lookupsOnGuiThread = 0;
        auto view = f.makeView();
        QVERIFY(view->modelChecked());
        QVERIFY(button(view.get(), QStringLiteral("Générer"))->isEnabled());
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        view->generate();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
        QVERIFY2(!view->failure(), qPrintable(view->failure().value_or(QString())));
        // These changes come after the generation and before the counts are read, so a look-up
        // made by a picker would show up in them.
        picker(view.get(), QStringLiteral("Format"))->setCurrentIndex(0);
        picker(view.get(), QStringLiteral("Angle"))->setCurrentIndex(1);
        // Three chunks take three requests, so a count above 3 shows that at least one more step
        // followed the notes.
        QVERIFY(f.server.received().size() > 3);
        // The key in the request proves that the single look-up did supply the client, and that
        // the count is not low because the store was bypassed.
        QCOMPARE(f.server.last().header("authorization"), QByteArray("Bearer sk-local"));
        QCOMPARE(int(secrets->lookupsOnGuiThread), 0);
        QCOMPARE(int(secrets->lookups), 1);
        // A settings change makes the client anew, still off the GUI thread.
        QSignalSpy checked(view.get(), &DigestView::modelCheckedChanged);
        // The spy is in place before the change, so the signal cannot slip by unseen.
        f.settings->setLlmModel(QStringLiteral("autre"));
        QVERIFY(checked.wait(10000));
        QCOMPARE(int(secrets->lookupsOnGuiThread), 0);
        QVERIFY(showsText(view.get(), QStringLiteral("autre")));
    }

    void failureTellsHowManyNotesAreKept_data()
    {
        // The number of chunks answered before the server fails; the rows cover no line at all,
        // the singular and the plural.
        QTest::addColumn<int>("answered");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1
                             << QStringLiteral("Une partie du livre est déjà lue. Relancer reprendra là.");
        QTest::newRow("three") << 3
                               << QStringLiteral("3 parties du livre sont déjà lues. Relancer reprendra là.");
    }

    void failureTellsHowManyNotesAreKept()
    {
        QFETCH(int, answered);
        QFETCH(QString, line);
        ScreenFixture f;
        // The screen keeps notes in the default folder, shared by the rows.
        DigestNotesCache().removeAll(7);
        // Five chunks at the screen's budget of 24000 tokens.
        QStringList paragraphs;
        for (int i = 0; i < 5; ++i)
            paragraphs << QString(80000, QChar(u'a' + i));
        f.text = paragraphs.join(u'\n');
        for (int i = 0; i < answered; ++i)
            f.server.enqueue(S::Reply::json(200, S::openAICompletion(QStringLiteral("note %1").arg(i))));
        // The failure is queued behind the good replies: with 3 answered, notes 0 to 2 are kept,
        // the fourth request gets the 500, and keptNotes() is 3.
        f.server.enqueue(
            S::Reply::json(500, S::openAIError(QStringLiteral("panne"), QStringLiteral("server_error"))));
        auto view = f.makeView();
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        view->generate();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
        QVERIFY(view->failure());
        QVERIFY(showsText(view.get(), *view->failure()));
        QCOMPARE(view->keptNotes(), answered);
        // With nothing kept there is nothing to resume, so only the failure itself may be shown.
        if (line.isEmpty())
            QVERIFY(!showsText(view.get(), QStringLiteral("Relancer reprendra là.")));
        else
            QVERIFY(showsText(view.get(), line));
    }

    void generationOutlivesTheScreenAndCountsItsCost()
    {
        ScreenFixture f;
        f.client = anthropicClient(f.server);
        // The pair is the token usage, 1000 in and 200 out, from which the expected cost is worked
        // out below.
        f.server.enqueue(S::Reply::json(200,
            S::anthropicMessage({ S::anthropicText(QStringLiteral("Script.")) }, QStringLiteral("end_turn"),
                std::pair { 1000, 200 })));
        // The future stays pending until the test finishes the promise, which holds the generation
        // at its loading step for as long as needed.
        QPromise<QString> text;
        auto view = f.makeView([&](DigestScope) { return text.future(); });
        view->generate();
        // A picker moved while the text loads changes nothing of this generation.
        picker(view.get(), QStringLiteral("Format"))->setCurrentIndex(0);
        // The screen is destroyed while the text is still awaited; the generation keeps using the
        // store and meter, which belong to the fixture.
        view.reset();
        text.start();
        text.addResult(shortBook());
        text.finish();
        // The view's signals went with it, so the store is what tells that the work is done.
        QTRY_COMPARE_WITH_TIMEOUT(f.store->scripts().size(), 1, 30000);
        const DigestScript script = f.store->scripts().first();
        // The plan was taken when generate() was called, before the picker moved to flash.
        QCOMPARE(script.plan, plan(DigestFormat::bookInTwenty));
        QCOMPARE(f.meter.spentThisMonth(), *f.client->descriptor().cost(1000, 200));
        // A second store on the same folder reads from disk, which shows that the script was
        // written and not just held in memory.
        DigestStore reader(f.store->root());
        reader.load(7);
        QCOMPARE(reader.scripts(), QList<DigestScript> { script });
    }

    void closedScreenOpensNoPlayer()
    {
        ScreenFixture f;
        f.server.enqueue(S::Reply::json(200, S::openAICompletion(QStringLiteral("Le script."))));
        QPromise<QString> text;
        auto view = f.makeView([&](DigestScope) { return text.future(); });
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        view->generate();
        // Unlike a destroyed view, a closed one still exists and reports generationEnded; the
        // script is saved, but a player must not appear on a screen the reader has left.
        view->close();
        text.start();
        text.addResult(shortBook());
        text.finish();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(f.store->scripts().size(), 1);
        QVERIFY(!view->playbackView());
    }

    void moneyIsCountedForATruncatedScript()
    {
        ScreenFixture f;
        f.client = anthropicClient(f.server);
        // The "max_tokens" stop reason marks the answer as cut off, yet the reply carries its
        // usage and has to be paid for.
        f.server.enqueue(S::Reply::json(200,
            S::anthropicMessage({ S::anthropicText(QStringLiteral("Scr")) }, QStringLiteral("max_tokens"),
                std::pair { 1000, 200 })));
        auto view = f.makeView();
        QSignalSpy ended(view.get(), &DigestView::generationEnded);
        view->generate();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(view->failure(), LanguageModel::LLMError::truncated().errorDescription());
        // The cost is the same as for a complete script with equal usage: failure and spending are
        // independent.
        QCOMPARE(f.meter.spentThisMonth(), *f.client->descriptor().cost(1000, 200));
    }

    void storedDigestsAreListedAndDeleted()
    {
        ScreenFixture f;
        // A thousand words give the "6 min" expected below; the angle supplies the row's first
        // words.
        DigestScript script = makeScript(7, plan(DigestFormat::flash, DigestAngle::critical),
            QStringList(1000, QStringLiteral("mot")).join(u' '));
        // Shown with three decimals, 0.0123 becomes "0,012 $", finer than the two decimals of the
        // monthly spending.
        script.cost = 0.0123;
        script.language = QStringLiteral("pt-BR");
        f.store->load(7);
        f.store->save(script);
        auto view = f.makeView();
        QVERIFY(showsText(view.get(), QStringLiteral("Déjà produits")));
        QCOMPARE(
            DigestView::scriptDetails(script), QStringLiteral("Lecture critique · 6 min · qwen3 · PT-BR"));
        QCOMPARE(view->findChildren<DigestScriptRow *>().size(), 1);
        QVERIFY(showsText(view.get(), QStringLiteral("0,012 $")));
        // A row opens its digest in the player.
        auto *row = view->findChild<DigestScriptRow *>();
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(view->playbackView());
        QCOMPARE(view->playbackView()->script(), script);
        view->playbackView()->closeView();
        for (QToolButton *tool : row->findChildren<QToolButton *>())
            if (tool->text() == QStringLiteral("Supprimer"))
                tool->click();
        // Deletion must empty both the store and the screen: with no script left, the section
        // title goes as well.
        QTRY_VERIFY(f.store->scripts().isEmpty());
        QVERIFY(!showsText(view.get(), QStringLiteral("Déjà produits")));
    }

    void scriptDetailsLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QString>("label");
        // A script without a language is labelled French. The region is dropped for English, with
        // a hyphen or an underscore, while pt-BR in the test above keeps its own.
        QTest::newRow("none") << std::optional<QString>() << "FR";
        QTest::newRow("en-US") << std::optional<QString>(QStringLiteral("en-US")) << "EN";
        QTest::newRow("en_GB") << std::optional<QString>(QStringLiteral("en_GB")) << "EN";
    }

    void scriptDetailsLanguage()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(QString, label);
        DigestScript script = makeScript(1, plan(DigestFormat::flash), QStringLiteral("court"));
        script.language = language;
        // Even a single word is announced as 1 min, not 0. The angle in front is left unchecked.
        QVERIFY(DigestView::scriptDetails(script).endsWith(QStringLiteral(" · 1 min · qwen3 · ") + label));
    }

    void progressTexts()
    {
        // The generator counts finished chunks from 0 and the reader sees the one under way, so 0
        // of 5 reads "1 sur 5".
        QCOMPARE(DigestView::progressText(DigestGenerator::Progress::summarising(0, 5)),
            QStringLiteral("Notes de lecture 1 sur 5…"));
        QCOMPARE(DigestView::progressText(DigestGenerator::Progress::preparing()),
            QStringLiteral("Lecture du livre…"));
        QCOMPARE(DigestView::progressText(DigestGenerator::Progress::writing()),
            QStringLiteral("Écriture du script…"));
    }

    void languagePickerWritesTheNativeLanguage()
    {
        ScreenFixture f;
        auto view = f.makeView();
        QComboBox *languages = picker(view.get(), QStringLiteral("Langue du résumé"));
        // Entries are found by the language code they carry as data, not by the displayed name. An
        // unknown code would give index -1 and clear the choice.
        languages->setCurrentIndex(languages->findData(QStringLiteral("de")));
        QCOMPARE(f.settings->nativeLanguage(), QStringLiteral("de"));
    }

    void wholeBookTextComesFromEveryPage()
    {
        TestEnvironment env;
        QStringList pages;
        // Sentences are numbered across pages, 30 to a page: the last is 89 * 30 + 29 = 2699,
        // which makes 2700 in all.
        for (int page = 0; page < 90; ++page) {
            QStringList lines;
            for (int line = 0; line < 30; ++line)
                lines << QStringLiteral("Phrase %1.").arg(page * 30 + line);
            pages << lines.join(u'\n');
        }
        // A picture between two pages adds nothing to summarise.
        pages.insert(45, QString());
        const QString path = env.path(QStringLiteral("book.pdf"));
        TestPdfs::writeTextPdf(path, pages);
        // The text is extracted in the background, so the source is kept in scope until the future
        // has finished.
        const PDFNarrationSource source(path, nullptr);
        QFuture<QString> text = DigestBookText::fromPDF(source, DigestScope::wholeBook);
        QTRY_VERIFY_WITH_TIMEOUT(text.isFinished(), 60000);
        // One sentence per line: a line added by the empty page, or a page left out, would change
        // the count.
        const QStringList sentences = text.result().split(u'\n');
        QCOMPARE(sentences.size(), 2700); // beyond the 2500 sentences of listening
        QCOMPARE(sentences.last(), QStringLiteral("Phrase 2699."));
    }
};

LIRABEL_TEST(DigestViewTests);
#include "tst_DigestView.moc"
