/*
 * Makes the language-model client on a worker and keeps the newest one. A settings change or a
 * direct call runs refresh(), which hands the function from maker() to the worker; the result is
 * then stored and announced with clientMade().
 */
#include "LirabelUI/digests/widgets/DigestModelClient.h"

#include "LanguageModel/LLMClient.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/AppSettings.h"

#include <QtConcurrent/QtConcurrentRun>

DigestModelClient::DigestModelClient(AppSettings *settings, Factory makeClient, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_makeClient(std::move(makeClient))
{
    if (m_settings) {
        for (auto signal : { &AppSettings::llmProviderChanged, &AppSettings::llmBaseURLTextChanged,
                 &AppSettings::llmModelChanged }) {
            connect(m_settings, signal, this, &DigestModelClient::refresh);
        }
    }
}

DigestModelClient::Factory DigestModelClient::maker() const
{
    if (m_makeClient)
        return m_makeClient;
    if (!m_settings)
        return [] { return std::shared_ptr<const LanguageModel::LLMClient>(); };
    // The recipe is captured by value before the worker starts, so the lambda itself never reaches
    // through m_settings.
    return [recipe = m_settings->digestClientRecipe()] { return recipe.make(); };
}

void DigestModelClient::refresh()
{
    // Once per settings change, never at each progress step or picker change.
    const int generation = ++m_generation;
    whenResultReady(QtConcurrent::run(maker()), this,
        [this, generation](const std::shared_ptr<const LanguageModel::LLMClient> &client) {
            // If run 1 ends after run 2 has started, its number no longer matches and its client
            // is dropped.
            if (generation != m_generation)
                return;
            m_client = client;
            m_checked = true;
            emit clientMade();
        });
}
