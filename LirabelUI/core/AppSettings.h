#pragma once

#include "CalibreKit/CalibreServer.h"
#include "LanguageModel/AnthropicClient.h"
#include "LanguageModel/LLMClient.h"
#include "LirabelUI/core/DigestClientRecipe.h"
#include "LirabelUI/core/NarrationVoice.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class TypedSettingsWriter;

// Every persistent user setting, one observable object per process, shared
// by all windows. Each setting is written to the user defaults under
// "lirabel.<area>.<name>" the moment it is set, those typed key by key
// (addresses, names) once typing pauses; secrets go to the keychain only.
// Lives on the GUI thread.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    // The language-model service used for digests and page translation.
    enum class LLMProvider { openAICompatible, anthropic };
    Q_ENUM(LLMProvider)

    // A server password kept in memory because the keychain refused it.
    struct SessionSecret {
        QString account;
        QString value;
        bool operator==(const SessionSecret &) const = default;
    };

    using VoiceMap = QMap<QString, QString>;
    // Reads one secret; holds copies only, so it may run on any thread.
    using SecretLookup = std::function<std::optional<QString>()>;

private:
    Q_PROPERTY(QString serverURLText READ serverURLText WRITE setServerURLText NOTIFY serverURLTextChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(std::optional<QString> libraryID READ libraryID WRITE setLibraryID NOTIFY libraryIDChanged)
    Q_PROPERTY(bool convertAutomatically READ convertAutomatically WRITE setConvertAutomatically NOTIFY
            convertAutomaticallyChanged)
    Q_PROPERTY(
        VoiceMap narrationVoices READ narrationVoices WRITE setNarrationVoices NOTIFY narrationVoicesChanged)
    Q_PROPERTY(LLMProvider llmProvider READ llmProvider WRITE setLlmProvider NOTIFY llmProviderChanged)
    Q_PROPERTY(
        QString llmBaseURLText READ llmBaseURLText WRITE setLlmBaseURLText NOTIFY llmBaseURLTextChanged)
    Q_PROPERTY(QString llmModel READ llmModel WRITE setLlmModel NOTIFY llmModelChanged)
    Q_PROPERTY(std::optional<QString> carDeviceName READ carDeviceName WRITE setCarDeviceName NOTIFY
            carDeviceNameChanged)
    Q_PROPERTY(
        QString nativeLanguage READ nativeLanguage WRITE setNativeLanguage NOTIFY nativeLanguageChanged)
    Q_PROPERTY(QString translationLanguage READ translationLanguage WRITE setTranslationLanguage NOTIFY
            translationLanguageChanged)
    Q_PROPERTY(std::optional<QString> drivingLanguage READ drivingLanguage WRITE setDrivingLanguage NOTIFY
            drivingLanguageChanged)
    Q_PROPERTY(bool hasCompletedWelcome READ hasCompletedWelcome WRITE setHasCompletedWelcome NOTIFY
            hasCompletedWelcomeChanged)
    Q_PROPERTY(std::optional<QString> keychainFailure READ keychainFailure NOTIFY keychainFailureChanged)
    Q_PROPERTY(
        std::optional<QString> llmKeychainFailure READ llmKeychainFailure NOTIFY llmKeychainFailureChanged)

public:
    static inline const QString defaultLLMBaseURL = QStringLiteral("http://localhost:1234/v1");
    static inline const QString defaultLLMModel = QStringLiteral("qwen3-30b-a3b");

    // Loads every setting from defaults (see the loading rules); the only
    // write is "lirabel.driving.language", which every start leaves present.
    explicit AppSettings(std::unique_ptr<QSettings> defaults, QObject *parent = nullptr);
    ~AppSettings() override;

    // The user defaults of this user: one file shared by every window.
    static std::unique_ptr<QSettings> standardDefaults();

    QSettings &defaults() const { return *m_defaults; }

    QString serverURLText() const { return m_serverURLText; }
    // Stores the address as typed, minus any "user:password@" part.
    void setServerURLText(const QString &text);
    QString username() const { return m_username; }
    void setUsername(const QString &name);
    std::optional<QString> libraryID() const { return m_libraryID; }
    void setLibraryID(const std::optional<QString> &id);
    bool convertAutomatically() const { return m_convertAutomatically; }
    void setConvertAutomatically(bool on);
    VoiceMap narrationVoices() const { return m_narrationVoices; }
    void setNarrationVoices(const VoiceMap &voices);
    LLMProvider llmProvider() const { return m_llmProvider; }
    void setLlmProvider(LLMProvider provider);
    QString llmBaseURLText() const { return m_llmBaseURLText; }
    void setLlmBaseURLText(const QString &text);
    QString llmModel() const { return m_llmModel; }
    void setLlmModel(const QString &model);
    std::optional<QString> carDeviceName() const { return m_carDeviceName; }
    void setCarDeviceName(const std::optional<QString> &name);
    QString nativeLanguage() const { return m_nativeLanguage; }
    void setNativeLanguage(const QString &code);
    QString translationLanguage() const { return m_translationLanguage; }
    void setTranslationLanguage(const QString &code);
    // None means the book's own language; stored as "original".
    std::optional<QString> drivingLanguage() const { return m_drivingLanguage; }
    void setDrivingLanguage(const std::optional<QString> &code);
    bool hasCompletedWelcome() const { return m_hasCompletedWelcome; }
    void setHasCompletedWelcome(bool done);

    // In memory only: the password the keychain refused, and why.
    std::optional<SessionSecret> sessionPassword() const { return m_sessionPassword; }
    std::optional<QString> keychainFailure() const { return m_keychainFailure; }
    // In memory only: why the keychain refused a language-model key, set
    // while such a key lives in memory only (until the application quits).
    std::optional<QString> llmKeychainFailure() const { return m_llmKeychainFailure; }

    // ---- Server address and credentials ----

    // The address as the client uses it: trimmed, a scheme added when none
    // was typed, user information, query, fragment and trailing slashes
    // removed, a bare catalogue page path dropped; nothing without a host.
    static std::optional<QUrl> normalizedServerURL(const QString &text);
    // "http" for an explicit port or a local host, "https" otherwise.
    static QString defaultScheme(const QString &text);
    // The text with any "user:password@" of its authority removed.
    static QString withoutUserInfo(const QString &text);

    // The server to connect to, with credentials when a password is known.
    std::optional<CalibreKit::CalibreServer> server() const;
    // True when a user name is set but no password is known for it.
    bool isMissingPassword() const;
    // "<username>@<host of the stored address>" (the whole text without host).
    QString keychainAccount() const;
    // The server password: the keychain's, else the session fallback.
    std::optional<QString> password() const;
    // What password() reads, for the current account, as a call that may run
    // on any thread: the keychain is slow to answer, the GUI must not wait.
    SecretLookup passwordLookup() const;
    // Saves the password to the keychain, keeping it in memory when the
    // keychain refuses; none or empty deletes it. Ignored without user name.
    void setPassword(const std::optional<QString> &password);

    // ---- Language model ----

    // The keychain account of the current provider's key: "llm@anthropic",
    // or for an OpenAI-compatible server "llm@openAICompatible@<host>:<port>"
    // of the normalised address, so a key is only ever sent to the server it
    // was saved for; none when that address has no host.
    std::optional<QString> llmKeyAccount() const;
    // The key of the current provider (and address): the keychain's, else the
    // one kept in memory after a refused save.
    std::optional<QString> llmAPIKey() const;
    // What llmAPIKey() reads, as a call that may run on any thread.
    SecretLookup llmAPIKeyLookup() const;
    // Saves or (none, empty) deletes that key; a refusal keeps it in memory
    // and is reported in llmKeychainFailure. Ignored without an account.
    void setLlmAPIKey(const std::optional<QString> &key);
    // A new client for the current settings, or none when they are incomplete
    // (no Anthropic key; no usable address or no model). Reads the keychain
    // on every call and caches nothing.
    std::shared_ptr<const LanguageModel::LLMClient> makeDigestClient() const;
    // What makeDigestClient reads besides the keychain, for making the
    // client on a worker: screens never read the keychain on the GUI thread.
    DigestClientRecipe digestClientRecipe() const;
    // Where the Anthropic API is reached: its public address, unless tests
    // point it at a stand-in on 127.0.0.1. Never stored.
    void setAnthropicBaseURL(const QUrl &url);

    // ---- Provider and narration voices ----

    static QString rawValue(LLMProvider provider);
    // Where the model last used with provider waits while the other one is chosen.
    static QString modelKeyOf(LLMProvider provider);
    static std::optional<LLMProvider> providerFromRawValue(const QString &raw);
    // The label shown to the user.
    static QString label(LLMProvider provider);
    static QList<LLMProvider> allProviders();

    // The tag's language key: its lower-cased primary subtag.
    static QString voiceLanguageKey(const QString &tag);
    // The voice identifier stored for the tag's language, or none.
    std::optional<QString> voiceIdentifier(const QString &languageTag) const;
    // The stored voice when it is installed and still speaks that language.
    std::optional<QString> voice(const QString &languageTag, const QList<NarrationVoice> &available) const;
    // Stores (or, for none or empty, removes) the voice for the tag's
    // language; always notifies and writes the whole map. An empty key does
    // nothing.
    void setVoiceIdentifier(const std::optional<QString> &identifier, const QString &languageTag);

signals:
    void serverURLTextChanged();
    void usernameChanged();
    void libraryIDChanged();
    void convertAutomaticallyChanged();
    void narrationVoicesChanged();
    void llmProviderChanged();
    void llmBaseURLTextChanged();
    void llmModelChanged();
    void carDeviceNameChanged();
    void nativeLanguageChanged();
    void translationLanguageChanged();
    void drivingLanguageChanged();
    void hasCompletedWelcomeChanged();
    // Emitted on every assignment of the session password.
    void sessionPasswordChanged();
    void keychainFailureChanged();
    void llmKeychainFailureChanged();

private:
    void load();
    void write(const QString &key, const QVariant &value);
    void writeOptional(const QString &key, const std::optional<QString> &value);
    void writeNarrationVoices();
    void setSessionPassword(const std::optional<SessionSecret> &secret);
    void setKeychainFailure(const std::optional<QString> &failure);
    void setLlmKeychainFailure(const std::optional<QString> &failure);
    std::optional<QString> apiKey(LLMProvider provider) const;
    LLMKeySource keySource(LLMProvider provider) const;
    SecretLookup apiKeyLookup(LLMProvider provider) const;
    std::optional<QString> keyAccount(LLMProvider provider) const;
    bool usesDefaultLLMEndpoint() const;

    std::unique_ptr<QSettings> m_defaults;
    // After m_defaults, so it writes what waits before the file closes.
    std::unique_ptr<TypedSettingsWriter> m_typed;
    QString m_serverURLText;
    QString m_username;
    std::optional<QString> m_libraryID;
    bool m_convertAutomatically = false;
    VoiceMap m_narrationVoices;
    LLMProvider m_llmProvider = LLMProvider::openAICompatible;
    QString m_llmBaseURLText;
    QString m_llmModel;
    std::optional<QString> m_carDeviceName;
    QString m_nativeLanguage;
    QString m_translationLanguage;
    std::optional<QString> m_drivingLanguage;
    bool m_hasCompletedWelcome = false;
    std::optional<SessionSecret> m_sessionPassword;
    std::optional<QString> m_keychainFailure;
    // Keys the keychain refused, by account.
    QHash<QString, QString> m_sessionAPIKeys;
    std::optional<QString> m_llmKeychainFailure;
    QUrl m_anthropicBaseURL { LanguageModel::AnthropicClient::apiBaseURL };
};
