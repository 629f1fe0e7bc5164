#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingServices.h"
#include "LirabelUI/digests/DigestChoices.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/digests/DigestTestSupport.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

using S = LoopbackModelServer;

const QString bookTitle = QStringLiteral("Le vent");
const QString bookText = QStringLiteral("Le vent passait sur la lande depuis le matin.");
const QString firstScript = QStringLiteral("A: Bonjour, parlons du vent.\nB: Volontiers, il souffle fort.");
const QString secondScript = QStringLiteral("A: Voici la deuxième version.\nB: Le vent souffle toujours.");

// Clicks button when it is there and enabled.
bool click(QAbstractButton *button)
{
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace

// Spoken digests as a user orders them in the application: a PDF opened
// from the library grid, "Résumés", "Générer" against a language-model
// server on 127.0.0.1 speaking the OpenAI or the Anthropic format, the
// digest saved and opened, "Régénérer", then both voices of the
// conversation heard through espeak-ng; Lirabel still running afterwards.
class JourneyDigestsTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<LoopbackModelServer> server;
    std::atomic<int> answered = 0;

    // The application with the welcome done and the language model of provider set up.
    void start(const QString &provider)
    {
        AppTestSupport::StartOptions options;
        options.settings = [this, provider](AppSettings *settings) { useModel(settings, provider); };
        QVERIFY(startApp(std::move(options)));
    }
    void useModel(AppSettings *settings, const QString &provider) const
    {
        if (provider == QLatin1String("anthropic")) {
            settings->setLlmProvider(AppSettings::LLMProvider::anthropic);
            settings->setAnthropicBaseURL(server->baseURL());
            settings->setLlmModel(QStringLiteral("claude-haiku-5-5"));
            settings->setLlmAPIKey(QStringLiteral("sk-ant-journey"));
        } else {
            settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
            settings->setLlmBaseURLText(server->baseURL().toString());
            settings->setLlmModel(QStringLiteral("qwen3-journey"));
            settings->setLlmAPIKey(QStringLiteral("sk-local-journey"));
        }
    }

    // Answers every request with the first script, then the second, in the provider's format.
    void answerWithScripts()
    {
        answered = 0;
        server->setScript([this](const S::Received &request) {
            const QString script = answered++ == 0 ? firstScript : secondScript;
            if (request.path.endsWith("/messages"))
                return S::Reply::json(200,
                    S::anthropicMessage(
                        { S::anthropicText(script) }, QStringLiteral("end_turn"), std::pair { 300, 40 }));
            return S::Reply::json(200, S::openAICompletion(script));
        });
    }

    // The reader on the imported PDF, opened from its card in the library grid.
    ReaderView *openBookFromTheGrid()
    {
        const QString pdf = env->path(bookTitle + QStringLiteral(".pdf"));
        TestPdfs::writeTextPdf(pdf, { bookText });
        window->openFiles({ pdf });
        LibraryView *library = window->libraryView();
        if (!QTest::qWaitFor([&] { return library->gridModel()->rowCount() == 1; }, 30000))
            return nullptr;
        return AppTestSupport::readFrom(AppTestSupport::clickCard(*library, 0));
    }

    // Presses the generate button (labelled label) and returns the player it opens.
    DigestPlaybackView *generate(DigestView *digests, const QString &label)
    {
        QAbstractButton *button = AppTestSupport::control(digests, label);
        if (!button || !button->isEnabled())
            return nullptr;
        QPointer<DigestPlaybackView> before = digests->playbackView();
        QTest::mouseClick(button, Qt::LeftButton);
        DigestPlaybackView *player = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                player = digests->playbackView();
                return player && player != before && player->isVisible();
            },
            60000);
        return player && player != before ? player : nullptr;
    }

    // The digests the application's store holds for the book, as written on disk.
    QList<DigestScript> storedScripts(qint64 bookID) const
    {
        DigestStore reader(app->services().digests->root());
        reader.load(bookID);
        return reader.scripts();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }
    void init()
    {
        enterHome();
        server = std::make_unique<LoopbackModelServer>();
    }
    void cleanup()
    {
        const bool left = leaveHome();
        server.reset();
        QVERIFY(left);
    }

    void digestIsGeneratedRegeneratedAndHeard_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("keyHeader");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("OpenAI-compatible")
            << QStringLiteral("openAICompatible") << QByteArray("/v1/chat/completions")
            << QByteArray("authorization") << QByteArray("Bearer sk-local-journey");
        QTest::newRow("Anthropic") << QStringLiteral("anthropic") << QByteArray("/v1/messages")
                                   << QByteArray("x-api-key") << QByteArray("sk-ant-journey");
    }

    void digestIsGeneratedRegeneratedAndHeard()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, keyHeader);
        QFETCH(QByteArray, key);
        answerWithScripts();
        start(provider);
        ReaderView *reader = openBookFromTheGrid();
        QVERIFY(reader);

        QVERIFY(click(AppTestSupport::control(reader, QStringLiteral("Résumés"))));
        DigestView *digests = nullptr;
        QTRY_VERIFY((digests = AppTestSupport::visibleChild<DigestView>(reader)));
        QTRY_VERIFY_WITH_TIMEOUT(digests->modelChecked(), 10000);
        auto *format = AppTestSupport::control<QComboBox>(digests, QStringLiteral("Format"));
        QVERIFY(format);
        format->setCurrentIndex(format->findText(title(DigestFormat::conversation)));
        QCOMPARE(digests->plan().format, DigestFormat::conversation);

        // "Générer": the model answers, the digest is saved and opens.
        DigestPlaybackView *player = generate(digests, QStringLiteral("Générer"));
        QVERIFY2(player, qPrintable(digests->failure().value_or(QStringLiteral("no player"))));
        QCOMPARE(player->script().text, firstScript);
        const qint64 bookID = player->script().bookID;
        QCOMPARE(storedScripts(bookID), QList<DigestScript> { player->script() });
        QCOMPARE(server->received().size(), 1);
        const S::Received request = server->last();
        QCOMPARE(request.path, path);
        QCOMPARE(request.header(keyHeader), key);
        QVERIFY2(userText(request).contains(bookText), qPrintable(userText(request)));
        QVERIFY(click(AppTestSupport::control(player, QStringLiteral("Fermer"))));
        QTRY_VERIFY(!digests->playbackView() || !digests->playbackView()->isVisible());

        // "Régénérer": the new script takes the place of the first.
        player = generate(digests, QStringLiteral("Régénérer"));
        QVERIFY2(player, qPrintable(digests->failure().value_or(QStringLiteral("no player"))));
        QCOMPARE(player->script().text, secondScript);
        QCOMPARE(storedScripts(bookID), QList<DigestScript> { player->script() });

        // "Écouter": each speaker in a voice of their own, to the end.
        QVERIFY(click(AppTestSupport::control(player, QStringLiteral("Écouter"))));
        QVERIFY(player->player());
        QSignalSpy finished(player->player(), &NarrationPlayer::finished);
        auto *narrator = qobject_cast<SystemNarrator *>(player->player()->narrator());
        QVERIFY(narrator);
        QSet<QString> voices;
        for (const NarrationSegment &segment : narrator->segments())
            voices.insert(segment.voiceIdentifier.value_or(QString()));
        QCOMPARE(voices.size(), 2);
        QVERIFY(!voices.contains(QString()));
        QVERIFY(finished.wait(60000));
        QVERIFY2(player->player()->state().kind() != NarrationState::Kind::failed,
            qPrintable(player->player()->state().failureMessage()));
        QCOMPARE(narrator->currentIndex(), narrator->segments().size() - 1);

        // Everything closes and Lirabel goes on.
        QVERIFY(click(AppTestSupport::control(player, QStringLiteral("Fermer"))));
        QVERIFY(click(AppTestSupport::control(digests, QStringLiteral("Fermer"))));
        QTRY_VERIFY(!AppTestSupport::visibleChild<DigestView>(reader));
        QVERIFY(drainWorkers());
        QVERIFY(window->isVisible());
        QVERIFY(AppTestSupport::visibleChild<ReaderView>(window.get()));
    }
};

LIRABEL_TEST(JourneyDigestsTests);
#include "tst_JourneyDigests.moc"
