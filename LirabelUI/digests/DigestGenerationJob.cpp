#include "LirabelUI/digests/DigestGenerationJob.h"

#include "LanguageModel/LLMClient.h"
#include "LanguageModel/LLMError.h"
#include "LanguageModel/LLMFailureText.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "LirabelUI/digests/DigestStore.h"

#include <QtConcurrent/QtConcurrentRun>

DigestGenerationJob::DigestGenerationJob(Order order, DigestStore *store, LanguageModel::UsageMeter *meter)
    : QObject(store)
    , m_order(std::move(order))
    , m_store(store)
    , m_meter(meter)
{
    if (!m_order.notesCache)
        m_order.notesCache = std::make_shared<DigestNotesCache>();
}

DigestGenerationJob::~DigestGenerationJob()
{
    m_stop.request_stop();
    m_text.cancel();
    m_work.waitForFinished();
}

void DigestGenerationJob::start()
{
    try {
        if (m_meter)
            m_meter->ensureWithinCap(m_order.client->descriptor());
    } catch (const LanguageModel::LLMError &error) {
        fail(error.errorDescription());
        return;
    }
    m_text = m_order.text ? m_order.text(m_order.plan.scope) : QtFuture::makeReadyFuture(QString());
    // Watched, never chained: in Qt 6.4 a future keeps a raw pointer to its
    // continuation's state, and cancelling it (as the destructor does) once a
    // dropped chain has ended writes into freed memory.
    whenSettled(m_text, this, [this](const QFuture<QString> &text) { textSettled(text); });
}

void DigestGenerationJob::textSettled(QFuture<QString> text)
{
    // A text that could not be read ends the job with a message, so the
    // screen's progress row stops.
    QString content;
    try {
        text.waitForFinished();
        if (!text.isCanceled() && text.resultCount() > 0)
            content = text.result();
    } catch (...) {
        fail(L10n::string(QStringLiteral("Le texte du livre n'a pas pu être lu.")));
        return;
    }
    // A cancelled text is an empty one, which the generator refuses with its own message.
    generate(content);
}

void DigestGenerationJob::generate(const QString &text)
{
    // The worker reaches the GUI thread only through queued calls on this
    // job, which waits for the worker before it goes away.
    const auto progress = [this](const DigestGenerator::Progress &value) {
        QMetaObject::invokeMethod(
            this, [this, value] { emit progressChanged(value); }, Qt::QueuedConnection);
    };
    const auto spend = [this](std::optional<double> cost) {
        QMetaObject::invokeMethod(
            this,
            [this, cost] {
                if (m_meter)
                    m_meter->record(cost);
            },
            Qt::QueuedConnection);
    };
    const Order order = m_order;
    const std::stop_token stop = m_stop.get_token();
    m_work = QtConcurrent::run([order, text, progress, spend, stop] {
        Outcome outcome;
        const DigestGenerator generator(order.client, inputBudget, order.notesCache);
        try {
            outcome.script = generator.generate(order.plan, order.bookID, order.title, order.author, text,
                order.language, progress, spend, stop);
            return outcome;
        } catch (...) {
            outcome.error = describe(std::current_exception());
        }
        outcome.keptNotes = order.notesCache->count(order.bookID);
        return outcome;
    });
    // Always through the event loop, after the costs the worker reported: a
    // worker done before this line would otherwise end the job right here.
    whenResultReady(m_work, this, [this](const Outcome &outcome) { finish(outcome); });
}

void DigestGenerationJob::fail(const QString &message)
{
    const auto cache = m_order.notesCache;
    const qint64 bookID = m_order.bookID;
    // A job deleted meanwhile (Lirabel quitting) reports nothing.
    whenResultReady(
        QtConcurrent::run([cache, bookID] { return cache->count(bookID); }), this, [this, message](int kept) {
            emit failed(message, kept);
            deleteLater();
        });
}

void DigestGenerationJob::finish(const Outcome &outcome)
{
    if (outcome.script) {
        // Every answer's cost is already on the meter; only the script is left to keep.
        if (m_store)
            m_store->save(*outcome.script);
        emit succeeded(*outcome.script);
    } else {
        emit failed(outcome.error, outcome.keptNotes);
    }
    deleteLater();
}

QString DigestGenerationJob::describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OperationCancelled &) {
        return L10n::string(QStringLiteral("La génération du résumé a été interrompue."));
    } catch (...) {
    }
    return LanguageModel::failureText(
        error, L10n::string(QStringLiteral("La génération du résumé a échoué.")));
}
