#pragma once

#include "LirabelUI/digests/DigestScript.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace LanguageModel {
class LLMClient;
}
class DigestNotesCache;

// Turns a book's text into a digest script with one language model: in one
// request when the text fits, else from reading notes taken chunk by chunk and
// condensed in pairs. Notes are kept in the notes cache as soon as they are
// paid for. Blocking: run generate() on a worker thread.
class DigestGenerator
{
public:
    // What the generation is doing, reported as it goes.
    struct Progress {
        enum class Stage { preparing, summarising, writing };
        Stage stage = Stage::preparing;
        // summarising: the chunk (from 0) and the number of chunks.
        int index = 0;
        int total = 0;

        static Progress preparing() { return {}; }
        static Progress summarising(int index, int total) { return { Stage::summarising, index, total }; }
        static Progress writing() { return { Stage::writing, 0, 0 }; }
        friend bool operator==(const Progress &, const Progress &) = default;
    };
    // Called on the generating thread.
    using ProgressCallback = std::function<void(const Progress &)>;
    // Called on the generating thread with the cost of each answer as it
    // arrives (none for a model without prices), so money spent on an attempt
    // that fails later is still counted.
    using SpendCallback = std::function<void(std::optional<double> cost)>;

    static constexpr int promptHeadroom = 500;
    static constexpr int smallestChunkBudget = 2000;
    static constexpr int notesOutputLimit = 2000;
    static constexpr int mergePasses = 3;

    DigestGenerator(std::shared_ptr<const LanguageModel::LLMClient> client, int inputBudget,
        std::shared_ptr<DigestNotesCache> notesCache = nullptr);

    // The script for plan, written in language from text. Throws LLMError
    // (the client's errors unchanged, decoding for an empty text, truncated
    // for a cut script) and OperationCancelled once stop is requested.
    DigestScript generate(const DigestPlan &plan, qint64 bookID, const QString &title,
        const std::optional<QString> &author, const QString &text, const QString &language,
        const ProgressCallback &progress = {}, const SpendCallback &spend = {},
        std::stop_token stop = {}) const;

    // The input budget left for a chunk once the system text is sent.
    int chunkBudget(const QString &systemText) const;

    // ---- The texts sent to the model ----
    static QString scriptSystemPrompt(DigestFormat format, DigestAngle angle, const QString &language);
    static QString scriptUserPrompt(
        DigestFormat format, const QString &title, const std::optional<QString> &author, const QString &text);
    static QString notesScriptUserPrompt(DigestFormat format, const QString &title,
        const std::optional<QString> &author, const QStringList &notes);
    static QString notesSystemPrompt();
    static QString notesUserPrompt(const QString &title, int position, int count, const QString &text);
    // The angle's instruction sentence.
    static QString angleInstruction(DigestAngle angle);

    // The model's script without Markdown headings, list marks and bold marks.
    static QString speakableText(const QString &script);

private:
    class Run;

    std::shared_ptr<const LanguageModel::LLMClient> m_client;
    int m_inputBudget;
    std::shared_ptr<DigestNotesCache> m_notesCache;
};
