#include "DigestTestSupport.h"
#include "LanguageModel/LLMError.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/digests/DigestGenerator.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "tests/support/TestRegistry.h"

#include <QTemporaryDir>

using LanguageModel::LLMError;
using Progress = DigestGenerator::Progress;
using S = LoopbackModelServer;

namespace {

// Paragraphs of size characters, each its own chunk with a chunk budget of 2000.
QString bookOf(int paragraphs, int size = 6000)
{
    QStringList text;
    for (int i = 0; i < paragraphs; ++i)
        text << QString(size, QChar(u'a' + i));
    return text.join(u'\n');
}

bool isNotesRequest(const S::Received &request)
{
    const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
    const QString system = request.json().contains(QStringLiteral("system"))
        ? request.json().value(QStringLiteral("system")).toString()
        : messages.first().toObject().value(QStringLiteral("content")).toString();
    return system == DigestGenerator::notesSystemPrompt();
}

// What one generate() call gave.
struct Outcome {
    std::optional<DigestScript> script;
    std::optional<LLMError> error;
    bool cancelled = false;
    QList<Progress> progress;
    QList<std::optional<double>> spent;
};

Outcome run(const DigestGenerator &generator, const QString &text,
    const DigestPlan &digestPlan = plan(DigestFormat::flash),
    const std::function<void(const Progress &, std::stop_source &)> &onProgress = {})
{
    Outcome outcome;
    std::stop_source stop;
    try {
        outcome.script = generator.generate(
            digestPlan, 9, QStringLiteral("Walden"), std::nullopt, text, QStringLiteral("fr"),
            [&](const Progress &p) {
                outcome.progress << p;
                if (onProgress)
                    onProgress(p, stop);
            },
            [&](std::optional<double> cost) { outcome.spent << cost; }, stop.get_token());
    } catch (const LLMError &error) {
        outcome.error = error;
    } catch (const OperationCancelled &) {
        outcome.cancelled = true;
    }
    return outcome;
}

} // namespace

class DigestGeneratorTests : public QObject
{
    Q_OBJECT

private slots:
    void emptyTextSendsNothing()
    {
        S server;
        const Outcome outcome
            = run(DigestGenerator(openAIClient(server), 24000), QStringLiteral(" \n\n  \n"));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), LLMError::Kind::decoding);
        QVERIFY(outcome.error->errorDescription().contains(QStringLiteral("aucun texte à résumer")));
        QVERIFY(outcome.progress.isEmpty());
        QVERIFY(server.received().isEmpty());
    }

    void textThatFitsIsWrittenInOnePass()
    {
        S server;
        QTemporaryDir dir;
        auto cache = std::make_shared<DigestNotesCache>(dir.path());
        cache->store(QStringLiteral("ancienne note"), QStringLiteral("source"), 9);
        server.enqueue(S::Reply::json(200,
            S::openAICompletion(
                QStringLiteral("## Titre\nLe **script**."), QStringLiteral("stop"), std::pair { 300, 40 })));
        const DigestGenerator generator(openAIClient(server), 1000, cache);
        // Exactly the chunk budget: 2000 tokens are 7000 characters.
        const Outcome outcome = run(generator, QString(7000, u'x'), plan(DigestFormat::bookInTwenty));
        QVERIFY(outcome.script);
        QCOMPARE(outcome.progress, (QList<Progress> { Progress::preparing(), Progress::writing() }));
        QCOMPARE(server.received().size(), 1);
        QCOMPARE(server.last().json().value(QStringLiteral("max_tokens")).toInt(), 6600);
        QCOMPARE(outcome.script->text, QStringLiteral("Titre\nLe script."));
        QCOMPARE(outcome.script->inputTokens, 300);
        QCOMPARE(outcome.script->outputTokens, 40);
        QCOMPARE(outcome.script->model, QStringLiteral("qwen3-test"));
        QVERIFY(!outcome.script->cost);
        QCOMPARE(outcome.script->language, QStringLiteral("fr"));
        QCOMPARE(cache->count(9), 1);
    }

    void longTextIsSummarisedFromChunkNotes()
    {
        S server;
        for (int i = 1; i <= 3; ++i)
            server.enqueue(S::Reply::json(200,
                S::openAICompletion(
                    QStringLiteral("note %1").arg(i), QStringLiteral("stop"), std::pair { 100 * i, i })));
        server.enqueue(S::Reply::json(200,
            S::openAICompletion(
                QStringLiteral("Le script."), QStringLiteral("stop"), std::pair { 1000, 50 })));
        const Outcome outcome = run(DigestGenerator(openAIClient(server), 1000), bookOf(3));
        QVERIFY(outcome.script);
        QCOMPARE(outcome.progress,
            (QList<Progress> { Progress::preparing(), Progress::summarising(0, 3),
                Progress::summarising(1, 3), Progress::summarising(2, 3), Progress::writing() }));
        const auto requests = server.received();
        QCOMPARE(requests.size(), 4);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(isNotesRequest(requests[i]));
            QCOMPARE(requests[i].json().value(QStringLiteral("max_tokens")).toInt(), 2000);
            QVERIFY(userText(requests[i])
                        .startsWith(QStringLiteral("Livre : Walden\nExtrait %1 sur 3.\n\n").arg(i + 1)));
        }
        QVERIFY(userText(requests[3])
                    .endsWith(QStringLiteral(
                        "--- Notes de l'extrait 1 ---\nnote 1\n\n--- Notes de l'extrait 2 ---\nnote 2\n\n"
                        "--- Notes de l'extrait 3 ---\nnote 3")));
        QCOMPARE(requests[3].json().value(QStringLiteral("max_tokens")).toInt(), 2000);
        QCOMPARE(outcome.script->inputTokens, 100 + 200 + 300 + 1000);
        QCOMPARE(outcome.script->outputTokens, 1 + 2 + 3 + 50);
    }

    void longNotesAreCondensedInPairsAtMostThreeTimes()
    {
        S server;
        // Every notes and merge answer is long, so condensing never ends early.
        server.setScript([](const S::Received &request) {
            const QString text = isNotesRequest(request) ? QString(4000, u'n') : QStringLiteral("Fin.");
            return S::Reply::json(200, S::openAICompletion(text));
        });
        const Outcome outcome = run(DigestGenerator(openAIClient(server), 1000), bookOf(5));
        QVERIFY(outcome.script);
        const auto requests = server.received();
        QCOMPARE(requests.size(), 5 + 3 + 2 + 1 + 1);
        const QStringList expected { QStringLiteral("Extrait 1 sur 5."), QStringLiteral("Extrait 3 sur 5."),
            QStringLiteral("Extrait 5 sur 5."), QStringLiteral("Extrait 1 sur 3."),
            QStringLiteral("Extrait 3 sur 3."), QStringLiteral("Extrait 1 sur 2.") };
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(userText(requests[5 + i]).contains(expected[i]), qPrintable(expected[i]));
        // The odd last note is merged alone.
        QVERIFY(userText(requests[7]).endsWith(QStringLiteral("\n\n") + QString(4000, u'n')));
        QVERIFY(!isNotesRequest(requests.last()));
    }

    void truncatedFinalAnswerKeepsTheNotesAndCountsItsCost()
    {
        S server;
        QTemporaryDir dir;
        auto cache = std::make_shared<DigestNotesCache>(dir.path());
        for (int i = 1; i <= 3; ++i)
            server.enqueue(S::Reply::json(
                200, S::anthropicMessage({ S::anthropicText(QStringLiteral("note %1").arg(i)) })));
        server.enqueue(S::Reply::json(200,
            S::anthropicMessage(
                { S::anthropicText(QStringLiteral("Le scr")) }, QStringLiteral("max_tokens"))));
        const auto client = anthropicClient(server);
        const Outcome failed = run(DigestGenerator(client, 1000, cache), bookOf(3));
        QVERIFY(failed.error);
        QCOMPARE(failed.error->kind(), LLMError::Kind::truncated);
        QCOMPARE(cache->count(9), 3);
        // Every paid answer was reported, the cut one too.
        QCOMPARE(failed.spent.size(), 4);
        QCOMPARE(failed.spent.last(), client->descriptor().cost(12, 5));

        // The next attempt sends only the final request, then forgets the notes.
        server.enqueue(
            S::Reply::json(200, S::anthropicMessage({ S::anthropicText(QStringLiteral("Le script.")) })));
        const Outcome resumed = run(DigestGenerator(client, 1000, cache), bookOf(3));
        QVERIFY(resumed.script);
        QCOMPARE(server.received().size(), 5);
        QCOMPARE(resumed.progress.size(), 5); // every chunk is still reported
        QCOMPARE(resumed.script->inputTokens, 12);
        QCOMPARE(resumed.script->cost, client->descriptor().cost(12, 5));
        QCOMPARE(cache->count(9), 0);
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("9.json"))));
    }

    void serverFailingHalfWayResumesWhereItStopped()
    {
        S server;
        QTemporaryDir dir;
        auto cache = std::make_shared<DigestNotesCache>(dir.path());
        server.enqueue(S::Reply::json(200, S::openAICompletion(QStringLiteral("note 1"))));
        server.enqueue(
            S::Reply::json(500, S::openAIError(QStringLiteral("panne"), QStringLiteral("server_error"))));
        const Outcome failed = run(DigestGenerator(openAIClient(server), 1000, cache), bookOf(3));
        QVERIFY(failed.error);
        QCOMPARE(failed.error->kind(), LLMError::Kind::http);
        QCOMPARE(cache->count(9), 1);

        server.setScript([](const S::Received &) {
            return S::Reply::json(200, S::openAICompletion(QStringLiteral("ok")));
        });
        // Another plan still finds the notes: they depend on the text only.
        const Outcome resumed = run(DigestGenerator(openAIClient(server), 1000, cache), bookOf(3),
            plan(DigestFormat::deepDive, DigestAngle::critical));
        QVERIFY(resumed.script);
        const auto requests = server.received();
        QCOMPARE(requests.size(), 2 + 3);
        QVERIFY(userText(requests[2]).contains(QStringLiteral("Extrait 2 sur 3.")));
    }

    void refusalPassesUnchanged()
    {
        S server;
        server.enqueue(S::Reply::json(200, S::anthropicMessage({}, QStringLiteral("refusal"))));
        const Outcome outcome
            = run(DigestGenerator(anthropicClient(server), 24000), QStringLiteral("Un livre court."));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), LLMError::Kind::refused);
    }

    void costOfAPricedModel()
    {
        S server;
        server.enqueue(S::Reply::json(200,
            S::anthropicMessage({ S::anthropicText(QStringLiteral("Script.")) }, QStringLiteral("end_turn"),
                std::pair { 1000000, 100000 })));
        const auto client = anthropicClient(server);
        const Outcome outcome = run(DigestGenerator(client, 24000), QStringLiteral("Un livre."));
        QVERIFY(outcome.script);
        QCOMPARE(outcome.script->cost, client->descriptor().cost(1000000, 100000));
        QCOMPARE(outcome.spent, (QList<std::optional<double>> { outcome.script->cost }));
    }

    void cancellationStopsBetweenChunksAndKeepsNotes()
    {
        S server;
        QTemporaryDir dir;
        auto cache = std::make_shared<DigestNotesCache>(dir.path());
        server.setScript([](const S::Received &) {
            return S::Reply::json(200, S::openAICompletion(QStringLiteral("n")));
        });
        const Outcome outcome = run(DigestGenerator(openAIClient(server), 1000, cache), bookOf(3),
            plan(DigestFormat::flash), [](const Progress &p, std::stop_source &stop) {
                if (p == Progress::summarising(1, 3))
                    stop.request_stop();
            });
        // The stop asked while chunk 1 starts ends the run before chunk 2.
        QVERIFY(outcome.cancelled);
        QCOMPARE(server.received().size(), 1);
        QCOMPARE(cache->count(9), 1);
    }
};

LIRABEL_TEST(DigestGeneratorTests);
#include "tst_DigestGenerator.moc"
