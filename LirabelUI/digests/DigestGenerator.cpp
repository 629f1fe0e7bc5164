/*
 * Estimates whether the trimmed book text fits the budget left beside the system prompt, then
 * takes one of two roads to a script. A text that fits goes out in a single request. A longer one
 * is cut into chunks, each chunk becomes notes, and the notes are condensed until they fit or the
 * passes run out, before the script request is sent. Both roads send through one Run object, which
 * sums tokens and reports costs. Notes are cached as they arrive and dropped only after a complete
 * script, so a failed attempt can pick up where it stopped.
 */
#include "LirabelUI/digests/DigestGenerator.h"

#include "LanguageModel/LLMClient.h"
#include "LanguageModel/LLMError.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/digests/DigestChunker.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "LirabelUI/digests/TokenEstimate.h"

#include <QRegularExpression>

using LanguageModel::LLMError;
using LanguageModel::LLMRequest;
using LanguageModel::LLMResponse;

namespace {

const QString notesSeparator = QStringLiteral("\n\n");

} // namespace

// One call of generate(): its arguments, running token sums and the requests it sends.
class DigestGenerator::Run
{
public:
    Run(const DigestGenerator &generator, qint64 bookID, const QString &title, const SpendCallback &spend,
        std::stop_token stop)
        : m_generator(generator)
        , m_bookID(bookID)
        , m_title(title)
        , m_spend(spend)
        , m_stop(std::move(stop))
    {
    }

    // Sends one request, counts its tokens and reports what it cost.
    LLMResponse send(const LLMRequest &request)
    {
        // An error thrown here leaves the sums and the spend callback untouched.
        LLMResponse response = m_generator.m_client->complete(request, m_stop);
        inputTokens += response.inputTokens;
        outputTokens += response.outputTokens;
        // Reported before the caller looks at wasTruncated, so a cut script still counts as spent.
        if (m_spend)
            m_spend(m_generator.m_client->descriptor().cost(response.inputTokens, response.outputTokens));
        return response;
    }

    // The cached notes of source, or a notes request for it whose answer is kept.
    QString notesFor(const QString &source, int position, int count)
    {
        DigestNotesCache *cache = m_generator.m_notesCache.get();
        // The lookup uses the source text and the book, not the position or title, so a retry that
        // cuts the text the same way gets its notes back without a request. A hit adds nothing to
        // the token sums, which cover this attempt only.
        if (cache) {
            if (auto cached = cache->notes(source, m_bookID))
                return *cached;
        }
        // A truncated note is still worth keeping: it is used as it is.
        const LLMResponse response = send(
            { notesSystemPrompt(), notesUserPrompt(m_title, position, count, source), notesOutputLimit });
        if (cache)
            cache->store(response.text, source, m_bookID);
        return response.text;
    }

    void checkCancelled() const { throwIfCancelled(m_stop); }

    qint64 inputTokens = 0;
    qint64 outputTokens = 0;

private:
    // The generator, title and spend callback are held by reference, so a Run must not outlive the
    // generate() call that made it.
    const DigestGenerator &m_generator;
    qint64 m_bookID;
    const QString &m_title;
    const SpendCallback &m_spend;
    std::stop_token m_stop;
};

DigestGenerator::DigestGenerator(std::shared_ptr<const LanguageModel::LLMClient> client, int inputBudget,
    std::shared_ptr<DigestNotesCache> notesCache)
    : m_client(std::move(client))
    , m_inputBudget(inputBudget)
    , m_notesCache(std::move(notesCache))
{
}

int DigestGenerator::chunkBudget(const QString &systemText) const
{
    // With an input budget of 24000 and a system text estimated at 400 tokens, 24000 - (400 + 500)
    // leaves 23100. The floor keeps a small or negative remainder from cutting the book into tiny
    // chunks.
    return std::max(
        smallestChunkBudget, m_inputBudget - (TokenEstimate::tokens(systemText) + promptHeadroom));
}

DigestScript DigestGenerator::generate(const DigestPlan &plan, qint64 bookID, const QString &title,
    const std::optional<QString> &author, const QString &bookText, const QString &language,
    const ProgressCallback &progress, const SpendCallback &spend, std::stop_token stop) const
{
    const QString text = bookText.trimmed();
    if (text.isEmpty())
        throw LLMError::decoding(L10n::string(QStringLiteral("aucun texte à résumer")));

    const auto report = [&](const Progress &value) {
        if (progress)
            progress(value);
    };
    const QString systemText = scriptSystemPrompt(plan.format, plan.angle, language);
    const int scriptLimit = maxOutputTokens(plan.format);
    report(Progress::preparing());
    const int budget = chunkBudget(systemText);

    Run run(*this, bookID, title, spend, stop);
    LLMResponse script;
    // No notes are taken on this road, so the response's own token counts are already the totals.
    if (TokenEstimate::tokens(text) <= budget) {
        report(Progress::writing());
        script = run.send({ systemText, scriptUserPrompt(plan.format, title, author, text), scriptLimit });
        if (script.wasTruncated)
            throw LLMError::truncated();
    } else {
        const QStringList chunks = chunkBookText(text, budget);
        const int count = int(chunks.size());
        QStringList notes;
        notes.reserve(count);
        for (int i = 0; i < count; ++i) {
            // A chunk answered from the cache sends no request, so the stop token is tested here
            // rather than left to the client.
            run.checkCancelled();
            report(Progress::summarising(i, count));
            // Progress counts from 0 and the prompt from 1: the first of five chunks is reported
            // as 0 and announced as 1.
            notes << run.notesFor(chunks[i], i + 1, count);
        }
        run.checkCancelled();
        report(Progress::writing());

        // Each pass halves the number of notes, rounding up: 9 become 5, then 3, then 2. After the
        // last pass the notes are sent even if they are still over budget.
        for (int pass = 0; pass < mergePasses && TokenEstimate::tokens(notes.join(notesSeparator)) > budget;
             ++pass) {
            const int m = int(notes.size());
            QStringList merged;
            merged.reserve((m + 1) / 2);
            for (int j = 0; j < m; j += 2) {
                run.checkCancelled();
                // With an odd number of notes the last one has no partner and is condensed alone.
                const QString pair = j + 1 < m ? notes[j] + notesSeparator + notes[j + 1] : notes[j];
                // The merged note is cached under the joined text, so a retry that finds the same
                // notes finds their merger too. The position is that of the pair's first note: 1,
                // 3 and 5 for five notes.
                merged << run.notesFor(pair, j + 1, m);
            }
            notes = merged;
        }

        script
            = run.send({ systemText, notesScriptUserPrompt(plan.format, title, author, notes), scriptLimit });
        // The notes stay for the next attempt when the script came back cut.
        if (script.wasTruncated)
            throw LLMError::truncated();
        // Only a complete script gets this far; an error or a stop in an earlier step leaves the
        // notes in place.
        if (m_notesCache)
            m_notesCache->removeAll(bookID);
        // The last response knows only its own tokens; the run's sums bring the notes requests
        // into the result's counts and cost.
        script.inputTokens = run.inputTokens;
        script.outputTokens = run.outputTokens;
    }

    const auto &descriptor = m_client->descriptor();
    DigestScript result;
    result.bookID = bookID;
    result.plan = plan;
    result.text = speakableText(script.text);
    result.model = descriptor.model;
    result.inputTokens = script.inputTokens;
    result.outputTokens = script.outputTokens;
    result.cost = descriptor.cost(script.inputTokens, script.outputTokens);
    result.createdAt = QDateTime::currentDateTimeUtc();
    result.language = language;
    return result;
}

QString DigestGenerator::speakableText(const QString &script)
{
    // Without the multiline option ^ matches only at the start of the string it is given, hence
    // the line-by-line removal below. List marks need a blank after them, so a line starting with
    // "-5" or "3.5" keeps its number.
    static const QList<QRegularExpression> marks {
        QRegularExpression(QStringLiteral("^#{1,6}\\s*"), QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("^\\s*[-*•]\\s+"), QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(
            QStringLiteral("^\\s*\\d+\\.\\s+"), QRegularExpression::UseUnicodePropertiesOption),
    };
    QString text = script;
    // Headings go first, so one line can lose several marks: "## 2. **Début**" becomes "2.
    // **Début**", then "**Début**", and "Début" once the bold marks go.
    for (const QRegularExpression &mark : marks) {
        // The whole text first, where the mark may swallow the blank lines after it.
        text.remove(mark);
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line.remove(mark);
        text = lines.join(QLatin1Char('\n'));
    }
    text.remove(QStringLiteral("**"));
    text.remove(QStringLiteral("__"));
    return text.trimmed();
}
