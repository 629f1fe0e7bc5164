#include "LirabelUI/translation/LanguageModelPassageEngine.h"

#include "LanguageModel/LLMError.h"
#include "LanguageModel/LLMFailureText.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/translation/BilingualPage.h"

#include <QtConcurrent/QtConcurrentRun>

LanguageModelPassageEngine::LanguageModelPassageEngine(
    std::shared_ptr<const LanguageModel::LLMClient> client, LanguageModel::UsageMeter *meter, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_meter(meter)
{
}

LanguageModelPassageEngine::~LanguageModelPassageEngine()
{
    cancel();
}

void LanguageModelPassageEngine::start(BilingualPage *page)
{
    cancel();
    if (!page)
        return;
    page->beginWork();
    QStringList sources;
    for (const BilingualPage::Row &row : page->pendingRows())
        sources.append(row.source);
    // The translator speaks the page's language of this moment: an answer is
    // only ever applied and cached under the language it was asked for.
    m_run.emplace(Run { page, page->revision(), BookTranslator(m_client, page->targetLanguage()), sources, 0,
        0, std::stop_source() });
    translateNext();
}

void LanguageModelPassageEngine::cancel()
{
    ++m_generation;
    if (!m_run)
        return;
    m_run->stop.request_stop();
    // What the run applied is in the cache's memory: keep it on disk too.
    if (m_run->applied > 0 && m_run->page)
        m_run->page->saveCache();
    m_run.reset();
}

void LanguageModelPassageEngine::translateNext()
{
    Run &run = *m_run;
    if (run.next >= run.sources.size()) {
        finish(std::nullopt);
        return;
    }
    // Every request may spend money: none goes out once the month's cap is reached.
    if (m_meter) {
        try {
            m_meter->ensureWithinCap(m_client->descriptor());
        } catch (const LanguageModel::LLMError &error) {
            finish(error.errorDescription());
            return;
        }
    }
    const QString source = run.sources.at(run.next++);
    const quint64 generation = m_generation;
    QFuture<Outcome> work
        = QtConcurrent::run([translator = run.translator, source, stop = run.stop.get_token()] {
              Outcome outcome;
              try {
                  outcome.result = translator.translate(source, stop);
              } catch (const OperationCancelled &) {
                  outcome.cancelled = true;
              } catch (...) {
                  outcome.error = LanguageModel::failureText(std::current_exception(),
                      L10n::string(QStringLiteral("La traduction par le modèle de langue a échoué.")));
              }
              return outcome;
          });
    whenFinished(work, this,
        [this, generation, source](const Outcome &outcome) { answered(generation, source, outcome); });
}

void LanguageModelPassageEngine::answered(quint64 generation, const QString &source, const Outcome &outcome)
{
    // The model answered, so the call is paid for, even when the answer comes too late.
    if (m_meter)
        m_meter->record(outcome.result.cost);
    if (generation != m_generation || !m_run)
        return;
    Run &run = *m_run;
    if (outcome.error) {
        finish(outcome.error);
        return;
    }
    if (outcome.cancelled || !run.page || run.page->revision() != run.revision) {
        // The page moved to another passage or language: its new run owns it.
        m_run.reset();
        return;
    }
    if (outcome.result.translation) {
        run.page->apply(*outcome.result.translation, source, run.translator.targetLanguage());
        ++run.applied;
    }
    translateNext();
}

void LanguageModelPassageEngine::finish(const std::optional<QString> &failure)
{
    QPointer<BilingualPage> page = m_run->page;
    const qint64 revision = m_run->revision;
    const quint64 generation = m_generation;
    if (!page) {
        m_run.reset();
        return;
    }
    whenFinished(page->saveCache(), this, [this, page, revision, generation, failure] {
        if (generation != m_generation)
            return; // cancelled or replaced while the cache was written
        m_run.reset();
        if (page && page->revision() == revision)
            page->endWork(failure);
        emit finished();
    });
}
