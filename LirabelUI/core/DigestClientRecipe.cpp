/*
 * Finds a language-model key and builds the matching client from copied settings. make() picks the
 * client by kind and calls read() for the key, so the keychain is touched only then.
 */
#include "LirabelUI/core/DigestClientRecipe.h"

#include "LanguageModel/AnthropicClient.h"
#include "LanguageModel/OpenAICompatibleClient.h"
#include "LirabelPlatform/keychain/Keychain.h"

// Without an account nothing is looked up, not even the session key. The first place holding a
// value ends the search, even if that value is empty.
std::optional<QString> LLMKeySource::read() const
{
    if (!account)
        return std::nullopt;
    if (auto stored = Keychain::read(*account))
        return stored;
    if (sessionKey)
        return sessionKey;
    if (legacyAccount)
        return Keychain::read(*legacyAccount);
    return std::nullopt;
}

std::shared_ptr<const LanguageModel::LLMClient> DigestClientRecipe::make() const
{
    using namespace LanguageModel;
    switch (kind) {
    case Kind::none:
        return nullptr;
    case Kind::anthropic: {
        const auto apiKey = key.read();
        // This client is not built without a key; the compatible one below receives whatever
        // read() gave, including nothing.
        if (!apiKey || apiKey->isEmpty())
            return nullptr;
        return std::make_shared<AnthropicClient>(*apiKey, model, QStringLiteral("high"), baseURL);
    }
    case Kind::openAICompatible:
        return std::make_shared<OpenAICompatibleClient>(baseURL, model, key.read());
    }
    return nullptr;
}
