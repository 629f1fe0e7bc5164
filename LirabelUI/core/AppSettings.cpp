/*
 * Keeps the user's settings in members, mirrors them to a QSettings file and signals changes.
 * load() fills the members once from the file, replacing missing or unreadable values with
 * defaults and writing back the few values it had to correct. After that the persistent setters go
 * through assignWriteNotify, which updates the member, hands the value to a writer and emits the
 * signal. Chosen values are synced at once by write() or writeOptional(), while typed ones wait in
 * m_typed. The session password and the keychain failures stay in members and never reach the
 * file.
 */
#include "LirabelUI/core/AppSettings.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/SettingsFileCheck.h"
#include "LirabelUI/core/TypedSettingsWriter.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QVariantMap>

namespace {

namespace Keys {
// These strings are the format of the stored file. Renaming one leaves the saved value unread, and
// load() then treats that setting as absent.
const QString serverURL = QStringLiteral("lirabel.server.url");
const QString username = QStringLiteral("lirabel.server.username");
const QString libraryID = QStringLiteral("lirabel.server.libraryID");
const QString convertAutomatically = QStringLiteral("lirabel.convert.automatic");
const QString narrationVoices = QStringLiteral("lirabel.narration.voices");
const QString llmProvider = QStringLiteral("lirabel.llm.provider");
const QString llmBaseURL = QStringLiteral("lirabel.llm.baseURL");
const QString llmModel = QStringLiteral("lirabel.llm.model");
const QString welcomeCompleted = QStringLiteral("lirabel.welcome.completed");
const QString carDevice = QStringLiteral("lirabel.driving.carDevice");
const QString nativeLanguage = QStringLiteral("lirabel.language.native");
const QString translationLanguage = QStringLiteral("lirabel.language.translation");
const QString drivingLanguage = QStringLiteral("lirabel.driving.language");
const QString drivingInTranslation = QStringLiteral("lirabel.driving.inTranslation");
} // namespace Keys

// Written in place of a language code when no driving language is chosen. It keeps the key
// present, which load() tells apart from a file that has no driving language at all.
const QString originalLanguage = QStringLiteral("original");

// A text under key; numbers read as their text, anything else as absent.
std::optional<QString> textValue(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    // A missing key gives an invalid QVariant, which lands in the default branch, so callers can
    // supply their own fallback with value_or.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return std::nullopt;
    }
}

// A Boolean under key; text files hand Booleans back as "true"/"false".
bool boolValue(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        // Text that is no whole number converts to 0. So " TRUE ", "yes" and "1" read as true,
        // while "0", "on" and an empty text read as false.
        return text == QLatin1String("true") || text == QLatin1String("yes") || text.toLongLong() != 0;
    }
    default:
        return false;
    }
}

// The voice map, or empty when any value is not a text.
AppSettings::VoiceMap voiceMapValue(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    AppSettings::VoiceMap voices;
    const QVariantMap stored = value.toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // One value of another type discards the entries already copied too, so callers get the
        // whole map or an empty one.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        voices.insert(it.key(), it.value().toString());
    }
    return voices;
}

QVariantMap toVariantMap(const AppSettings::VoiceMap &voices)
{
    // QSettings stores QVariant values, so the map is rebuilt in the exact type that
    // voiceMapValue() checks for when reading it back.
    QVariantMap map;
    for (auto it = voices.cbegin(); it != voices.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

AppSettings::AppSettings(std::unique_ptr<QSettings> defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_typed(std::make_unique<TypedSettingsWriter>(m_defaults.get()))
{
    // Both members exist by now, in declaration order: m_typed borrows the raw pointer that
    // m_defaults owns. load() comes last because it reads m_defaults and may write to it.
    Q_ASSERT(m_defaults);
    load();
}

// Defined here because the header only forward-declares TypedSettingsWriter, and unique_ptr needs
// the complete type to delete it.
AppSettings::~AppSettings() = default;

std::unique_ptr<QSettings> AppSettings::standardDefaults()
{
    // The file QSettings picks for this scope, looked at before QSettings opens it.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Lirabel/Lirabel.ini");
    return SettingsFileCheck::unlessRefused(path, [] {
        // QSettings derives the file from these two names, the first as folder and the second as
        // file name. They must change together with the path above, or the check would look at a
        // different file from the one opened.
        return std::make_unique<QSettings>(
            QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lirabel"), QStringLiteral("Lirabel"));
    });
}

void AppSettings::load()
{
    const QSettings &d = *m_defaults;
    // An address saved by an older build may carry "user:password@": the
    // password must not stay in the defaults file, so it is cleaned here.
    const QString storedURL = textValue(d, Keys::serverURL).value_or(QString());
    m_serverURLText = withoutUserInfo(storedURL);
    m_username = textValue(d, Keys::username).value_or(QString());
    m_libraryID = textValue(d, Keys::libraryID);
    m_convertAutomatically = boolValue(d, Keys::convertAutomatically);
    m_narrationVoices = voiceMapValue(d, Keys::narrationVoices);
    // An absent or unknown provider compares unequal and falls to the OpenAI-compatible one, so a
    // damaged value still leaves a usable choice.
    m_llmProvider = textValue(d, Keys::llmProvider) == rawValue(LLMProvider::anthropic)
        ? LLMProvider::anthropic
        : LLMProvider::openAICompatible;
    m_llmBaseURLText = withoutUserInfo(textValue(d, Keys::llmBaseURL).value_or(defaultLLMBaseURL));
    m_llmModel = textValue(d, Keys::llmModel).value_or(defaultLLMModel);
    m_hasCompletedWelcome = boolValue(d, Keys::welcomeCompleted);
    m_carDeviceName = textValue(d, Keys::carDevice);

    const QString fallback
        = ReadingLanguages::normalize(L10n::locale().name()).value_or(QStringLiteral("fr"));
    // The three languages are resolved in this order because each may lean on the one before. A
    // native language that is missing or not recognised becomes the fallback from the interface
    // locale, and a translation language in the same state becomes the native one.
    const auto storedNative = textValue(d, Keys::nativeLanguage);
    m_nativeLanguage
        = storedNative ? ReadingLanguages::normalize(*storedNative).value_or(fallback) : fallback;
    const auto storedTranslation = textValue(d, Keys::translationLanguage);
    m_translationLanguage = storedTranslation
        ? ReadingLanguages::normalize(*storedTranslation).value_or(m_nativeLanguage)
        : m_nativeLanguage;

    std::optional<QString> driving;
    // A stored text decides alone: the marker, or a code that normalize() rejects, leaves driving
    // empty. The older Boolean counts only when no text is stored.
    if (const auto storedDriving = textValue(d, Keys::drivingLanguage)) {
        if (*storedDriving != originalLanguage)
            driving = ReadingLanguages::normalize(*storedDriving);
    } else if (boolValue(d, Keys::drivingInTranslation)) {
        // With the Boolean set and "es" as translation language, driving becomes "es" and is
        // written below. The next start then finds a text and no longer looks at the Boolean.
        driving = m_translationLanguage;
    }
    m_drivingLanguage = driving;
    // Written only when it differs: a start that changes nothing leaves the
    // file alone (each write rewrites it whole).
    const QString storedDrivingValue = driving.value_or(originalLanguage);
    if (d.value(Keys::drivingLanguage) != QVariant(storedDrivingValue))
        write(Keys::drivingLanguage, storedDrivingValue);
    if (storedURL != m_serverURLText)
        write(Keys::serverURL, m_serverURLText);
    // Compared only when an address is stored. An absent one stays absent, so the built-in default
    // is not frozen into the file.
    if (const auto storedBase = textValue(d, Keys::llmBaseURL); storedBase && *storedBase != m_llmBaseURLText)
        write(Keys::llmBaseURL, m_llmBaseURLText);
}

void AppSettings::write(const QString &key, const QVariant &value)
{
    m_defaults->setValue(key, value);
    // Written at once, so a crash or another window's start sees it.
    m_defaults->sync();
}

void AppSettings::writeNarrationVoices()
{
    write(Keys::narrationVoices, toVariantMap(m_narrationVoices));
}

void AppSettings::writeOptional(const QString &key, const std::optional<QString> &value)
{
    // None removes the key instead of storing an empty text, so the next load() gets none back
    // from textValue().
    if (value)
        m_defaults->setValue(key, *value);
    else
        m_defaults->remove(key);
    m_defaults->sync();
}

namespace {
// Every persisted setter: assign, write whether or not the value changed,
// and notify only on a change.
template <typename T, typename Write, typename Notify>
void assignWriteNotify(T &member, const T &value, Write write, Notify notify)
{
    // Compared before the assignment, which would otherwise hide the change. The signal comes
    // last, so a slot that reads the getter sees the new value and the write has already been
    // handed over.
    const bool changed = !(member == value);
    member = value;
    write();
    if (changed)
        notify();
}
} // namespace

void AppSettings::setServerURLText(const QString &text)
{
    // Cleaned before anything else, so neither the member nor the waiting write ever holds the
    // password part. Typing only that part leaves the cleaned text unchanged and emits nothing.
    const QString clean = withoutUserInfo(text);
    assignWriteNotify(
        m_serverURLText, clean, [&] { m_typed->write(Keys::serverURL, clean); },
        [this] { emit serverURLTextChanged(); });
}

void AppSettings::setUsername(const QString &name)
{
    assignWriteNotify(
        m_username, name, [&] { m_typed->write(Keys::username, name); }, [this] { emit usernameChanged(); });
}

void AppSettings::setLibraryID(const std::optional<QString> &id)
{
    assignWriteNotify(
        m_libraryID, id, [&] { writeOptional(Keys::libraryID, id); }, [this] { emit libraryIDChanged(); });
}

void AppSettings::setConvertAutomatically(bool on)
{
    assignWriteNotify(
        m_convertAutomatically, on, [&] { write(Keys::convertAutomatically, on); },
        [this] { emit convertAutomaticallyChanged(); });
}

void AppSettings::setNarrationVoices(const VoiceMap &voices)
{
    assignWriteNotify(
        m_narrationVoices, voices, [&] { writeNarrationVoices(); },
        [this] { emit narrationVoicesChanged(); });
}

void AppSettings::setLlmProvider(LLMProvider provider)
{
    // Unlike the other persistent setters this one stops on an equal value, since going on would
    // save and reload the model for no switch.
    if (provider == m_llmProvider)
        return;
    // A model name one service knows is unknown to the other: each provider
    // keeps its own, and the shared setting holds the current one's.
    write(modelKeyOf(m_llmProvider), m_llmModel);
    assignWriteNotify(
        m_llmProvider, provider, [&] { write(Keys::llmProvider, rawValue(provider)); },
        [this] { emit llmProviderChanged(); });
    // None here means that this provider has not been left before. A kept but empty name is a
    // value of its own and is restored as empty.
    const std::optional<QString> kept = textValue(*m_defaults, modelKeyOf(provider));
    // Anthropic's client picks its own model when the name is empty.
    setLlmModel(kept.value_or(provider == LLMProvider::anthropic ? QString() : defaultLLMModel));
    // Chosen, not typed: the provider's model is in the file at once.
    m_typed->flush();
}

QString AppSettings::modelKeyOf(LLMProvider provider)
{
    // The provider's raw value is appended after a dot, so these keys sit beside the shared model
    // key and never collide with it.
    return Keys::llmModel + QLatin1Char('.') + rawValue(provider);
}

void AppSettings::setLlmBaseURLText(const QString &text)
{
    const QString clean = withoutUserInfo(text);
    assignWriteNotify(
        m_llmBaseURLText, clean, [&] { m_typed->write(Keys::llmBaseURL, clean); },
        [this] { emit llmBaseURLTextChanged(); });
}

void AppSettings::setLlmModel(const QString &model)
{
    assignWriteNotify(
        m_llmModel, model, [&] { m_typed->write(Keys::llmModel, model); },
        [this] { emit llmModelChanged(); });
}

void AppSettings::setCarDeviceName(const std::optional<QString> &name)
{
    assignWriteNotify(
        m_carDeviceName, name, [&] { writeOptional(Keys::carDevice, name); },
        [this] { emit carDeviceNameChanged(); });
}

void AppSettings::setNativeLanguage(const QString &code)
{
    // The code is stored as given; normalisation happens in load(), so callers should pass a code
    // already in normalised form.
    assignWriteNotify(
        m_nativeLanguage, code, [&] { write(Keys::nativeLanguage, code); },
        [this] { emit nativeLanguageChanged(); });
}

void AppSettings::setTranslationLanguage(const QString &code)
{
    assignWriteNotify(
        m_translationLanguage, code, [&] { write(Keys::translationLanguage, code); },
        [this] { emit translationLanguageChanged(); });
}

void AppSettings::setDrivingLanguage(const std::optional<QString> &code)
{
    // None is written as the marker, not removed. With the key gone, the next load() would consult
    // the older Boolean and could bring the translation language back.
    assignWriteNotify(
        m_drivingLanguage, code, [&] { write(Keys::drivingLanguage, code.value_or(originalLanguage)); },
        [this] { emit drivingLanguageChanged(); });
}

void AppSettings::setHasCompletedWelcome(bool done)
{
    assignWriteNotify(
        m_hasCompletedWelcome, done, [&] { write(Keys::welcomeCompleted, done); },
        [this] { emit hasCompletedWelcomeChanged(); });
}

void AppSettings::setSessionPassword(const std::optional<SessionSecret> &secret)
{
    // Compares account and value together, so the same password under another account still counts
    // as a change.
    if (m_sessionPassword == secret)
        return;
    m_sessionPassword = secret;
    emit sessionPasswordChanged();
}

void AppSettings::setKeychainFailure(const std::optional<QString> &failure)
{
    if (m_keychainFailure == failure)
        return;
    m_keychainFailure = failure;
    emit keychainFailureChanged();
}

void AppSettings::setLlmKeychainFailure(const std::optional<QString> &failure)
{
    if (m_llmKeychainFailure == failure)
        return;
    m_llmKeychainFailure = failure;
    emit llmKeychainFailureChanged();
}
