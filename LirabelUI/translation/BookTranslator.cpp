/*
 * Builds one request per passage, sends it through the client and judges the answer. translate()
 * runs the whole path: request() joins the instructions, the passage and the output budget, then
 * accept() filters the text that comes back. Nothing is stored between calls, so passages can be
 * translated in any order.
 */
#include "LirabelUI/translation/BookTranslator.h"

#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/translation/GraphemeCount.h"

#include <QStringList>

#include <algorithm>

BookTranslator::BookTranslator(
    std::shared_ptr<const LanguageModel::LLMClient> client, const QString &targetLanguage)
    : m_client(std::move(client))
    , m_targetLanguage(targetLanguage)
{
}

QString BookTranslator::systemPrompt(const QString &languageName)
{
    // The language name appears twice: as the target, and in the rule that a passage already in
    // that language comes back unchanged.
    return QStringList {
        QStringLiteral("Tu traduis en ") + languageName + QStringLiteral(" des passages de livre."),
        QString(),
        QStringLiteral("Règles, non négociables :"),
        QStringLiteral("- Tu rends le passage et rien d'autre : pas de préambule, pas de note, pas de "
                       "guillemets ajoutés."),
        QStringLiteral("- Tu gardes le registre, le temps et la personne de l'original."),
        QStringLiteral("- Un paragraphe entre, un paragraphe sort : tu ne découpes ni ne fusionnes."),
        QStringLiteral("- Si le passage est déjà en ") + languageName
            + QStringLiteral(", tu le rends inchangé."),
        QStringLiteral("- Tu ne commentes jamais ce que tu traduis."),
    }
        .join(QLatin1Char('\n'));
}

int BookTranslator::outputBudget(const QString &passage)
{
    // The floor holds below 514 characters: 300 give 256 tokens, 2000 give 1000.
    return std::max(256, graphemeCount(passage) / 2);
}

std::optional<QString> BookTranslator::accept(const QString &answer, const QString &source)
{
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A much longer answer is the model talking, not translating.
    const int limit = std::max(200, 4 * graphemeCount(source));
    // A 30-character source has a limit of 200, a 100-character one 400; an answer of exactly 400
    // is already rejected.
    if (graphemeCount(trimmed) >= limit)
        return std::nullopt;
    return trimmed;
}

LanguageModel::LLMRequest BookTranslator::request(const QString &passage) const
{
    return LanguageModel::LLMRequest {
        systemPrompt(ReadingLanguages::labelWithCode(m_targetLanguage)),
        passage,
        outputBudget(passage),
    };
}

BookTranslator::Result BookTranslator::translate(const QString &passage, std::stop_token stop) const
{
    // Errors leave from here as exceptions, before any cost is worked out.
    const LanguageModel::LLMResponse response = m_client->complete(request(passage), stop);
    Result result;
    // Paid for whether or not the answer is kept.
    result.cost = m_client->descriptor().cost(response.inputTokens, response.outputTokens);
    // An answer cut at the output limit is a partial translation: never shown, never cached.
    if (!response.wasTruncated)
        result.translation = accept(response.text, passage);
    // A rejected answer returns normally, with its cost but no translation, so callers must test
    // the optional.
    return result;
}
