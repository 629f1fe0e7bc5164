#pragma once

#include "LirabelUI/translation/BookTranslator.h"
#include "LirabelUI/translation/PassageEngine.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

namespace LanguageModel {
class UsageMeter;
}

// The translation pane's language-model run: the page's pending rows, one
// request after another, into the language the page had when the run began.
// Each request is checked against the spending cap first and each answer's
// cost goes on the meter, also for answers that arrive too late to be used.
// The run stops at the first error, which the page shows; a rejected answer
// leaves its row pending. A change of the page's passage or language ends
// the run silently. Lives on the GUI thread; requests run on workers.
class LanguageModelPassageEngine : public QObject, public PassageEngine
{
    Q_OBJECT
public:
    // meter outlives the engine or is null (no cap, nothing recorded).
    LanguageModelPassageEngine(std::shared_ptr<const LanguageModel::LLMClient> client,
        LanguageModel::UsageMeter *meter, QObject *parent = nullptr);
    ~LanguageModelPassageEngine() override;

    void start(BilingualPage *page) override;
    void cancel() override;

    // True from start() until the run ends, fails or is cancelled.
    bool isRunning() const { return m_run.has_value(); }

signals:
    // The run ended with the page updated (failure or not); not sent after cancel().
    void finished();

private:
    struct Run {
        QPointer<BilingualPage> page;
        qint64 revision = 0;
        BookTranslator translator;
        QStringList sources;
        qsizetype next = 0;
        int applied = 0;
        std::stop_source stop;
    };
    struct Outcome {
        BookTranslator::Result result;
        std::optional<QString> error;
        bool cancelled = false;
    };

    void translateNext();
    void answered(quint64 generation, const QString &source, const Outcome &outcome);
    void finish(const std::optional<QString> &failure);

    std::shared_ptr<const LanguageModel::LLMClient> m_client;
    QPointer<LanguageModel::UsageMeter> m_meter;
    std::optional<Run> m_run;
    quint64 m_generation = 0; // a new start or a cancel supersedes every answer on the way
};
