/*
 * Checks how a book passage is turned into a model request and which answers are kept as its
 * translation. The length limit, the output budget and the prompt are tested without a server. The
 * other tests queue a reply on a loopback model server, call translate, which returns its result
 * directly, and then look at that result or at the request the server received. The reply has to
 * be queued before the call, and most of these tests run in both wire forms, since prompt, usage
 * and cost travel differently in each.
 */
#include "LanguageModel/LLMError.h"
#include "LirabelUI/translation/BookTranslator.h"
#include "ModelServerFixture.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using Form = ModelServerFixture::Form;

namespace {
// n user-perceived characters, each an "e" and a combining acute accent.
QString accented(int n)
{
    // Each repeat is two code units but one user-perceived character, so accented(60) has a size()
    // of 120 and a length of 60 for the rules tested here.
    return QString(QStringLiteral("e\u0301")).repeated(n);
}
} // namespace

class BookTranslatorTests : public QObject
{
    Q_OBJECT
private slots:
    void answerIsAcceptedBelowItsLimit_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("answer");
        // QtTest checks a value's type against its column, so a rejected answer is written
        // std::optional<QString>() and not std::nullopt, which has a type of its own.
        QTest::addColumn<std::optional<QString>>("accepted");
        const QString ten(10, QLatin1Char('s'));
        const QString sixty(60, QLatin1Char('s'));
        // The rows fit a limit of 200 or four times the source's length, whichever is greater, and
        // the answer has to stay below it. Ten characters give only 40, so 200 applies: 199 passes
        // and 200 does not.
        QTest::newRow("10 characters, answer of 199")
            << ten << QString(199, 'a') << std::optional(QString(199, 'a'));
        QTest::newRow("10 characters, answer of 200") << ten << QString(200, 'a') << std::optional<QString>();
        // Sixty characters give 4 × 60 = 240, above the floor of 200.
        QTest::newRow("60 characters, answer of 239")
            << sixty << QString(239, 'a') << std::optional(QString(239, 'a'));
        QTest::newRow("60 characters, answer of 240")
            << sixty << QString(240, 'a') << std::optional<QString>();
        // With its two leading spaces the source counts 62, which makes the limit 248 and lets 247
        // pass. Trimmed to 60 it would be 240 and the answer would be rejected.
        QTest::newRow("limit counts the source untrimmed")
            << (QStringLiteral("  ") + sixty) << QString(247, 'a') << std::optional(QString(247, 'a'));
        // Counted in code units the source would be 120 long, the limit 480 and the answer
        // accepted; counted in characters the limit is 240 and it is rejected.
        QTest::newRow("accents count once in the source")
            << accented(60) << QString(240, 'a') << std::optional<QString>();
        // The reverse case: 239 characters take 478 code units, which would go over the limit of
        // 240 if code units were counted.
        QTest::newRow("accents count once in the answer")
            << sixty << accented(239) << std::optional(accented(239));
        QTest::newRow("blank answer") << ten << QStringLiteral(" \n\t\n ") << std::optional<QString>();
        QTest::newRow("empty answer") << ten << QString() << std::optional<QString>();
        QTest::newRow("surrounding line feeds dropped")
            << ten << QStringLiteral("\n\n Hola. \n") << std::optional(QStringLiteral("Hola."));
    }
    void answerIsAcceptedBelowItsLimit()
    {
        QFETCH(QString, source);
        QFETCH(QString, answer);
        QFETCH(std::optional<QString>, accepted);
        QCOMPARE(BookTranslator::accept(answer, source), accepted);
    }

    void outputBudgetIsHalfThePassage_data()
    {
        QTest::addColumn<QString>("passage");
        QTest::addColumn<int>("budget");
        QTest::newRow("100") << QString(100, 'p') << 256;
        QTest::newRow("300") << QString(300, 'p') << 256;
        // Half of 513 rounds down to 256, which is also the least budget given, so 514 is the
        // first length to rise above it. A passage of 300 would get 150 and is raised to 256.
        QTest::newRow("513") << QString(513, 'p') << 256;
        QTest::newRow("514") << QString(514, 'p') << 257;
        QTest::newRow("1000") << QString(1000, 'p') << 500;
        // Half of 1000 characters; the 2000 code units would give 1000.
        QTest::newRow("1000 accented characters") << accented(1000) << 500;
    }
    void outputBudgetIsHalfThePassage()
    {
        QFETCH(QString, passage);
        QFETCH(int, budget);
        QCOMPARE(BookTranslator::outputBudget(passage), budget);
    }

    void systemPromptNamesTheTargetTwice()
    {
        // No client is needed, because request() only builds the message and sends nothing.
        const BookTranslator translator(nullptr, QStringLiteral("de"));
        // Compared word for word, so a change to the prompt has to be made here too. The code "de"
        // appears as "allemand (de)" in the first line and again in the rule about passages
        // already in the target language.
        const QString expected
            = QStringLiteral("Tu traduis en allemand (de) des passages de livre.\n"
                             "\n"
                             "Règles, non négociables :\n"
                             "- Tu rends le passage et rien d'autre : pas de préambule, pas de note, pas de "
                             "guillemets ajoutés.\n"
                             "- Tu gardes le registre, le temps et la personne de l'original.\n"
                             "- Un paragraphe entre, un paragraphe sort : tu ne découpes ni ne fusionnes.\n"
                             "- Si le passage est déjà en allemand (de), tu le rends inchangé.\n"
                             "- Tu ne commentes jamais ce que tu traduis.");
        QCOMPARE(translator.request(QStringLiteral("x")).system, expected);
    }

    // The passage travels unchanged as the user message, with the instructions
    // and the budget, in each wire form.
    void requestReachesTheServerAsIs_data() { addBothForms(); }
    void requestReachesTheServerAsIs()
    {
        QFETCH(Form, form);
        ModelServerFixture model(form);
        model.server.enqueue(model.answer(QStringLiteral("El gato « duerme ».")));
        // Leading spaces, markup, guillemets and the final line feed are there to be lost if the
        // passage were trimmed or escaped on its way.
        const QString passage = QStringLiteral("  The cat <b>sleeps</b> « here ».\n");
        const BookTranslator translator(model.client(), QStringLiteral("es"));
        const BookTranslator::Result result = translator.translate(passage);
        QCOMPARE(result.translation, std::optional(QStringLiteral("El gato « duerme ».")));
        const LoopbackModelServer::Received sent = model.server.last();
        QCOMPARE(ModelServerFixture::userText(sent), passage);
        // systemPrompt takes the language as it is to be read, "espagnol (es)", whereas the
        // translator is given the bare code "es".
        QCOMPARE(model.systemText(sent), BookTranslator::systemPrompt(QStringLiteral("espagnol (es)")));
        // The passage is far shorter than 512 characters, so the least budget applies.
        QCOMPARE(sent.json().value(QStringLiteral("max_tokens")).toInt(), 256);
    }

    // Every answer costs what the client's prices say, kept or not; an answer
    // cut at the output limit is never a translation.
    void answerAndItsCost_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("translation");
        const QString good = QStringLiteral("Una frase.");
        // The source sent is "One sentence.", 13 characters, so its limit is 200 and an answer of
        // 400 is too long.
        const QString rambling(400, QLatin1Char('r'));
        for (const Form form : { Form::openAICompatible, Form::anthropic }) {
            const char *name = form == Form::anthropic ? "Anthropic" : "OpenAI-compatible";
            QTest::addRow("%s: whole answer", name) << form << false << good << std::optional(good);
            // The text is the same as in the whole answer and well within the limit, so only the
            // truncation mark can cause its rejection.
            QTest::addRow("%s: truncated answer", name) << form << true << good << std::optional<QString>();
            QTest::addRow("%s: rambling answer", name)
                << form << false << rambling << std::optional<QString>();
        }
    }
    void answerAndItsCost()
    {
        QFETCH(Form, form);
        QFETCH(bool, truncated);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, translation);
        ModelServerFixture model(form);
        model.server.enqueue(model.answer(text, truncated));
        const auto client = model.client();
        const BookTranslator::Result result
            = BookTranslator(client, QStringLiteral("es")).translate(QStringLiteral("One sentence."));
        QCOMPARE(result.translation, translation);
        const auto [in, out] = ModelServerFixture::usage;
        QCOMPARE(result.cost, client->descriptor().cost(in, out));
        // Only the Anthropic form has prices in this fixture. For the other form both sides of the
        // comparison above are empty, so this line makes sure that a cost is really computed where
        // one is due.
        QCOMPARE(result.cost.has_value(), form == Form::anthropic);
    }

    void refusalReachesTheCallerUnchanged()
    {
        ModelServerFixture model(Form::anthropic);
        // The refusal comes as an ordinary reply with status 200, so it has to be recognised by
        // its stop reason and not by an HTTP error.
        QJsonObject refusal = LoopbackModelServer::anthropicMessage({}, QStringLiteral("refusal"));
        refusal.insert(QStringLiteral("stop_details"),
            QJsonObject { { QStringLiteral("explanation"), QStringLiteral("passage refusé") } });
        model.server.enqueue(LoopbackModelServer::Reply::json(200, refusal));
        try {
            BookTranslator(model.client(), QStringLiteral("es")).translate(QStringLiteral("One sentence."));
            QFAIL("a refusal must throw");
        } catch (const LanguageModel::LLMError &error) {
            QCOMPARE(error.kind(), LanguageModel::LLMError::Kind::refused);
            // The explanation from stop_details ends the message, after a no-break space and a
            // colon as French typography asks.
            QCOMPARE(error.errorDescription(), QStringLiteral("Le modèle a décliné\u00a0: passage refusé"));
        }
    }
};
LIRABEL_TEST(BookTranslatorTests);

#include "tst_BookTranslator.moc"
