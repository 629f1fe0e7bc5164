// The language-model key and client factory of AppSettings.
#include "LirabelUI/core/AppSettings.h"

#include "LanguageModel/AnthropicClient.h"
#include "LirabelPlatform/keychain/Keychain.h"

namespace {

// Where keys were kept before they were bound to their server: read only for
// the default address, the one such a key was most likely typed for.
const QString legacyOpenAIAccount = QStringLiteral("llm@openAICompatible");

// "<host>:<port>" of a URL, the port filled in from the scheme.
QString hostAndPort(const QUrl &url)
{
    // The encoded form gives an international host name a single ASCII spelling, so the account
    // built from it does not depend on how the name was typed.
    const QString host = url.host(QUrl::FullyEncoded);
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return shownHost + u':' + QString::number(url.port(defaultPort));
}

} // namespace

std::optional<QString> AppSettings::keyAccount(LLMProvider provider) const
{
    const QString base = QStringLiteral("llm@") + rawValue(provider);
    if (provider == LLMProvider::anthropic)
        return base;
    // Only host and port enter the account. The default address gives "localhost:1234" after the
    // provider part, so editing the path keeps the key, while another port looks for a different
    // one.
    const auto url = normalizedServerURL(m_llmBaseURLText);
    if (!url)
        return std::nullopt;
    return base + u'@' + hostAndPort(*url);
}

std::optional<QString> AppSettings::llmKeyAccount() const
{
    return keyAccount(m_llmProvider);
}

bool AppSettings::usesDefaultLLMEndpoint() const
{
    const auto current = normalizedServerURL(m_llmBaseURLText);
    const auto standard = normalizedServerURL(defaultLLMBaseURL);
    return current && standard && hostAndPort(*current) == hostAndPort(*standard);
}

LLMKeySource AppSettings::keySource(LLMProvider provider) const
{
    // Collects plain copies and does not touch the keychain, which makes it cheap enough for the
    // GUI thread. Without an account the source stays empty.
    LLMKeySource source;
    source.account = keyAccount(provider);
    if (!source.account)
        return source;
    if (const auto kept = m_sessionAPIKeys.constFind(*source.account); kept != m_sessionAPIKeys.constEnd())
        source.sessionKey = *kept;
    if (provider == LLMProvider::openAICompatible && usesDefaultLLMEndpoint())
        source.legacyAccount = legacyOpenAIAccount;
    return source;
}

std::optional<QString> AppSettings::apiKey(LLMProvider provider) const
{
    return keySource(provider).read();
}

AppSettings::SecretLookup AppSettings::apiKeyLookup(LLMProvider provider) const
{
    // Captures the source and not this object, so the call stays valid on another thread and keeps
    // to the account that was current when it was made.
    return [source = keySource(provider)] { return source.read(); };
}

std::optional<QString> AppSettings::llmAPIKey() const
{
    // Runs the lookup at once on the calling thread, which then waits for the keychain.
    return llmAPIKeyLookup()();
}

AppSettings::SecretLookup AppSettings::llmAPIKeyLookup() const
{
    return apiKeyLookup(m_llmProvider);
}

void AppSettings::setLlmAPIKey(const std::optional<QString> &key)
{
    const auto account = llmKeyAccount();
    if (!account)
        return;
    // The old unbound item is replaced by the bound one, never left behind.
    const bool replacesLegacy = m_llmProvider == LLMProvider::openAICompatible && usesDefaultLLMEndpoint();
    if (key && !key->isEmpty()) {
        const qint32 status = Keychain::save(*key, *account);
        if (status == KeychainStatus::success) {
            // Reached only once the bound item is saved, so the old item is not deleted while it
            // may be the sole stored copy.
            m_sessionAPIKeys.remove(*account);
            if (replacesLegacy)
                Keychain::remove(legacyOpenAIAccount);
        } else {
            // Kept for this run only, and the user is told, as for the
            // server password; never written anywhere in clear.
            m_sessionAPIKeys.insert(*account, *key);
            setLlmKeychainFailure(Keychain::message(status));
            return;
        }
    } else {
        Keychain::remove(*account);
        if (replacesLegacy)
            Keychain::remove(legacyOpenAIAccount);
        m_sessionAPIKeys.remove(*account);
    }
    // The failure is shared by all accounts, so it is cleared only when no key is left in memory.
    // Saving one provider's key keeps the message while another's refused key is still held.
    if (m_sessionAPIKeys.isEmpty())
        setLlmKeychainFailure(std::nullopt);
}

DigestClientRecipe AppSettings::digestClientRecipe() const
{
    using namespace LanguageModel;
    DigestClientRecipe recipe;
    if (m_llmProvider == LLMProvider::anthropic) {
        recipe.kind = DigestClientRecipe::Kind::anthropic;
        recipe.baseURL = m_anthropicBaseURL;
        // An empty name is valid for Anthropic and selects the client's default model; in the
        // other branch it makes the settings incomplete.
        recipe.model = m_llmModel.isEmpty() ? AnthropicClient::defaultModel : m_llmModel;
        recipe.key = keySource(LLMProvider::anthropic);
        return recipe;
    }
    const auto url = normalizedServerURL(m_llmBaseURLText);
    // Returns the recipe as constructed, with no kind, address or key filled in.
    if (!url || m_llmModel.isEmpty())
        return recipe;
    recipe.kind = DigestClientRecipe::Kind::openAICompatible;
    recipe.baseURL = *url;
    recipe.model = m_llmModel;
    recipe.key = keySource(LLMProvider::openAICompatible);
    return recipe;
}

std::shared_ptr<const LanguageModel::LLMClient> AppSettings::makeDigestClient() const
{
    return digestClientRecipe().make();
}

void AppSettings::setAnthropicBaseURL(const QUrl &url)
{
    // Recipes copy this address, so those already made keep the previous one.
    m_anthropicBaseURL = url;
}
