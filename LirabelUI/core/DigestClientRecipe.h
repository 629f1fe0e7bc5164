#pragma once

#include "LanguageModel/LLMClient.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Where a language-model key is looked for, in order: the keychain under
// account, the key kept in memory after the keychain refused it, then the
// unbound item of an older version (only for the default address).
struct LLMKeySource {
    std::optional<QString> account;
    std::optional<QString> sessionKey;
    std::optional<QString> legacyAccount;

    // Reads the keychain; may run on any thread.
    std::optional<QString> read() const;
};

// Everything the digest client is made from, copied from the settings on the
// GUI thread, so the keychain read that completes it can run on a worker.
struct DigestClientRecipe {
    enum class Kind { none, openAICompatible, anthropic };
    Kind kind = Kind::none;
    // The normalised server address, or the Anthropic API's.
    QUrl baseURL;
    QString model;
    LLMKeySource key;

    // The client, or none when the settings are incomplete or the Anthropic
    // key is missing. Reads the keychain; may run on any thread.
    std::shared_ptr<const LanguageModel::LLMClient> make() const;
};
