// Shows the translation pane beside a page of a book while the language
// model translates it, for screenshots under Xvfb at 1280×800:
// translation_screenshot <menu|running|done|cap> [shot.png]
// ("menu": the actions menu open before the run, the missing pair reported)
#include "LanguageModel/AnthropicClient.h"
#include "LanguageModel/OpenAICompatibleClient.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelPlatform/translation/UnavailableTranslator.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/LanguageModelPassageEngine.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QHash>
#include <QJsonArray>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {
const QList<std::pair<QString, QString>> sentences {
    { "It is a truth universally acknowledged, that a single man in possession of a good fortune, must be in "
      "want of a wife.",
        "Es ist eine allgemein anerkannte Wahrheit, dass ein alleinstehender Mann, der ein beträchtliches "
        "Vermögen besitzt, einer Frau bedarf." },
    { "However little known the feelings or views of such a man may be on his first entering a "
      "neighbourhood, this truth is so well fixed in the minds of the surrounding families, that he is "
      "considered as the rightful property of some one or other of their daughters.",
        "Wie wenig die Gefühle oder Ansichten eines solchen Mannes bei seinem ersten Eintreffen in einer "
        "Gegend auch bekannt sein mögen, diese Wahrheit ist in den Köpfen der umliegenden Familien so fest "
        "verankert, dass er als rechtmäßiges Eigentum der einen oder anderen ihrer Töchter gilt." },
    { "\"My dear Mr. Bennet,\" said his lady to him one day, \"have you heard that Netherfield Park is let "
      "at last?\"",
        "„Mein lieber Mr. Bennet“, sagte seine Frau eines Tages zu ihm, „hast du gehört, dass Netherfield "
        "Park endlich vermietet ist?“" },
    { "Mr. Bennet replied that he had not.", "Mr. Bennet erwiderte, das habe er nicht." },
    { "\"But it is,\" returned she; \"for Mrs. Long has just been here, and she told me all about it.\"",
        "„Aber es ist so“, entgegnete sie, „denn Mrs. Long war eben hier und hat mir alles erzählt.“" },
    { "Mr. Bennet made no answer.", "Mr. Bennet gab keine Antwort." },
};

QString passageText()
{
    QStringList texts;
    for (const auto &[source, translation] : sentences)
        texts << source;
    return texts.join(QStringLiteral(" "));
}

QString userText(const LoopbackModelServer::Received &request)
{
    return request.json()
        .value(QStringLiteral("messages"))
        .toArray()
        .last()
        .toObject()
        .value("content")
        .toString();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString scenario = args.value(1, QStringLiteral("done"));
    const QString shot = args.value(2);
    if (!QStringList { "menu", "running", "done", "cap" }.contains(scenario)) {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    TestEnvironment environment;
    QSettings settings(environment.path("settings.ini"), QSettings::IniFormat);
    LanguageModel::UsageMeter meter(settings);

    // The model answers with the German of each sentence; while "running" it
    // stays silent after two answers.
    QHash<QString, QString> german;
    for (const auto &[source, translation] : sentences)
        german.insert(source, translation);
    LoopbackModelServer server;
    const bool paid = scenario == QLatin1String("cap");
    int answered = 0;
    server.setScript([&](const LoopbackModelServer::Received &request) {
        if (scenario == QLatin1String("running") && ++answered > 2)
            return LoopbackModelServer::Reply::silent();
        const QString text = german.value(userText(request));
        return LoopbackModelServer::Reply::json(200,
            paid ? LoopbackModelServer::anthropicMessage({ LoopbackModelServer::anthropicText(text) },
                QStringLiteral("end_turn"), std::pair { 60000, 25000 })
                 : LoopbackModelServer::openAICompletion(text));
    });
    std::shared_ptr<const LanguageModel::LLMClient> client;
    if (paid) {
        client = std::make_shared<LanguageModel::AnthropicClient>(QStringLiteral("sk-ant-demo"),
            QStringLiteral("claude-sonnet-5-5"), QStringLiteral("high"), server.baseURL());
        meter.setMonthlyCapUSD(1.0);
        meter.setSpentThisMonth(0.55);
    } else {
        client = std::make_shared<LanguageModel::OpenAICompatibleClient>(
            server.baseURL(), QStringLiteral("qwen3-30b-a3b"), std::nullopt);
    }

    auto cache = std::make_shared<TranslationCache>(environment.path("translations.json"));
    BilingualPage page(cache, QStringLiteral("de"), QStringLiteral("apple.translation"));

    QSplitter window;
    window.setWindowTitle(QStringLiteral("Orgueil et Préjugés — Lirabel"));
    auto *book = new QPlainTextEdit(&window);
    book->setReadOnly(true);
    book->setPlainText(QStringLiteral("Chapter 1\n\n") + passageText());
    QFont bookFont = book->font();
    bookFont.setPointSizeF(bookFont.pointSizeF() * 1.3);
    book->setFont(bookFont);
    book->setAccessibleName(QStringLiteral("Page du livre"));
    auto *pane = new TranslationPane(&page, std::make_shared<UnavailableTranslator>(), &window);
    pane->setPassageEngine(std::make_unique<LanguageModelPassageEngine>(client, &meter));
    window.addWidget(book);
    window.addWidget(pane);
    window.setSizes({ 760, 520 });
    window.resize(1280, 770);
    window.move(0, 0);
    window.show();

    QList<NarrationSegment> segments;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        NarrationSegment segment;
        segment.text = sentences[i].first;
        segment.locator = QStringLiteral("0");
        segments << segment;
    }
    whenFinished(page.load(segments), &window, [pane, scenario] {
        QTimer::singleShot(300, pane, [pane, scenario] {
            if (scenario == QLatin1String("menu")) {
                auto *actions = pane->findChild<QToolButton *>(QStringLiteral("actionsButton"));
                actions->menu()->popup(actions->mapToGlobal(QPoint(0, actions->height())));
            } else {
                // As if the user chose "Traduire tout le livre" once the passage is in place.
                pane->controller()->startPassageEngine();
            }
        });
    });
    if (!shot.isEmpty()) {
        QTimer::singleShot(3000, &app, [&app, shot] {
            const int status = QProcess::execute(QStringLiteral("import"), { "-window", "root", shot });
            app.exit(status);
        });
    }
    return app.exec();
}
