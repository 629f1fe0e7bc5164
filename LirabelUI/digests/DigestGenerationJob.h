#pragma once

#include "LirabelUI/digests/DigestGenerator.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace LanguageModel {
class UsageMeter;
}
class DigestNotesCache;
class DigestStore;

// One digest generation, started from the digest screen and owned by the
// store, so it goes on when the screen closes: it checks the spending cap,
// loads the book's text for the plan's scope, runs the generator on a worker,
// records every paid answer on the meter as it arrives, and saves the script.
// Deletes itself once it has reported its end. GUI thread only.
class DigestGenerationJob : public QObject
{
    Q_OBJECT

public:
    // The book's text for a scope, gathered off the GUI thread.
    using TextProvider = std::function<QFuture<QString>(DigestScope)>;

    // What to generate; the plan and language are read once, when the
    // generation is ordered, so a later picker change cannot touch it.
    struct Order {
        std::shared_ptr<const LanguageModel::LLMClient> client;
        DigestPlan plan;
        qint64 bookID = 0;
        QString title;
        std::optional<QString> author;
        QString language;
        TextProvider text;
        std::shared_ptr<DigestNotesCache> notesCache;
    };

    // The screen passes this budget for each request, prompt included.
    static constexpr int inputBudget = 24000;

    // A job for order; store becomes its parent. Nothing runs before start().
    DigestGenerationJob(Order order, DigestStore *store, LanguageModel::UsageMeter *meter);
    // Stops a generation still running (the application is closing) and waits for it.
    ~DigestGenerationJob() override;

    // Checks the cap, then loads the text and generates.
    void start();

    const Order &order() const { return m_order; }

signals:
    void progressChanged(const DigestGenerator::Progress &progress);
    // The script was saved in the store.
    void succeeded(const DigestScript &script);
    // message says why; keptNotes counts the book's notes left for the next attempt.
    void failed(const QString &message, int keptNotes);

private:
    struct Outcome {
        std::optional<DigestScript> script;
        QString error;
        int keptNotes = 0;
    };
    void textSettled(QFuture<QString> text);
    void generate(const QString &text);
    void fail(const QString &message);
    void finish(const Outcome &outcome);
    static QString describe(std::exception_ptr error);

    Order m_order;
    QPointer<DigestStore> m_store;
    QPointer<LanguageModel::UsageMeter> m_meter;
    std::stop_source m_stop;
    QFuture<QString> m_text;
    QFuture<Outcome> m_work;
};
