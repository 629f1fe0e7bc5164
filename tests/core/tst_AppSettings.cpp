#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/core/AppSettings.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A settings file of its own per test, read back by fresh objects.
class DefaultsFile
{
public:
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.ini")); }
    std::unique_ptr<QSettings> open() const { return std::make_unique<QSettings>(path(), QSettings::IniFormat); }
    void seed(const QVariantMap &values) const
    {
        auto settings = open();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings->setValue(it.key(), it.value());
        settings->sync();
    }
    QVariant stored(const QString &key) const { return open()->value(key); }
    bool contains(const QString &key) const { return open()->contains(key); }

private:
    QTemporaryDir m_dir;
};
} // namespace

class AppSettingsLoadingTests : public QObject
{
    Q_OBJECT
private slots:
    void firstStart()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        QCOMPARE(settings.serverURLText(), QString());
        QCOMPARE(settings.libraryID(), std::nullopt);
        QCOMPARE(settings.llmProvider(), AppSettings::LLMProvider::openAICompatible);
        QCOMPARE(settings.llmModel(), QStringLiteral("qwen3-30b-a3b"));
        const auto base = AppSettings::normalizedServerURL(settings.llmBaseURLText());
        QVERIFY(base && base->scheme() == QLatin1String("http") && base->port() == 1234
                && base->path() == QLatin1String("/v1") && base->host() == QLatin1String("localhost"));
        QCOMPARE(settings.nativeLanguage(), QStringLiteral("fr"));
        QCOMPARE(settings.translationLanguage(), QStringLiteral("fr"));
        QCOMPARE(settings.drivingLanguage(), std::nullopt);
        QVERIFY(!settings.hasCompletedWelcome());
        QCOMPARE(file.stored(QStringLiteral("lirabel.driving.language")).toString(), QStringLiteral("original"));
        QCOMPARE(file.open()->allKeys(), QStringList{QStringLiteral("lirabel.driving.language")});
    }

    void languagesThatDoNotNormaliseFallBack()
    {
        DefaultsFile file;
        file.seed({{"lirabel.language.native", "klingon"}, {"lirabel.language.translation", "xx"}});
        AppSettings settings(file.open());
        QCOMPARE(settings.nativeLanguage(), QStringLiteral("fr"));
        QCOMPARE(settings.translationLanguage(), QStringLiteral("fr"));

        DefaultsFile other;
        other.seed({{"lirabel.language.native", "pt_BR"}, {"lirabel.language.translation", "EN-gb"}});
        AppSettings normalised(other.open());
        QCOMPARE(normalised.nativeLanguage(), QStringLiteral("pt-BR"));
        QCOMPARE(normalised.translationLanguage(), QStringLiteral("en"));
    }

    void drivingLanguage_data()
    {
        QTest::addColumn<QVariantMap>("seed");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<QString>("written");
        QTest::newRow("original") << QVariantMap{{"lirabel.driving.language", "original"}}
                                  << std::optional<QString>() << "original";
        QTest::newRow("english") << QVariantMap{{"lirabel.driving.language", "en"}} << std::optional(QStringLiteral("en"))
                                 << "en";
        QTest::newRow("not normalisable") << QVariantMap{{"lirabel.driving.language", "xx"}}
                                          << std::optional<QString>() << "original";
        QTest::newRow("older key true") << QVariantMap{{"lirabel.driving.inTranslation", true},
                                                       {"lirabel.language.translation", "de"}}
                                        << std::optional(QStringLiteral("de")) << "de";
        QTest::newRow("older key false") << QVariantMap{{"lirabel.driving.inTranslation", false}}
                                         << std::optional<QString>() << "original";
        QTest::newRow("newer key wins") << QVariantMap{{"lirabel.driving.inTranslation", true},
                                                       {"lirabel.driving.language", "original"}}
                                        << std::optional<QString>() << "original";
    }

    void drivingLanguage()
    {
        QFETCH(QVariantMap, seed);
        QFETCH(std::optional<QString>, expected);
        QFETCH(QString, written);
        DefaultsFile file;
        file.seed(seed);
        AppSettings settings(file.open());
        QCOMPARE(settings.drivingLanguage(), expected);
        QCOMPARE(file.stored(QStringLiteral("lirabel.driving.language")).toString(), written);
        QCOMPARE(file.contains(QStringLiteral("lirabel.driving.inTranslation")),
                 seed.contains(QStringLiteral("lirabel.driving.inTranslation")));
    }

    void provider_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppSettings::LLMProvider>("expected");
        QTest::newRow("anthropic") << QVariant("anthropic") << AppSettings::LLMProvider::anthropic;
        QTest::newRow("capitalised") << QVariant("Anthropic") << AppSettings::LLMProvider::openAICompatible;
        QTest::newRow("openAICompatible") << QVariant("openAICompatible") << AppSettings::LLMProvider::openAICompatible;
        QTest::newRow("absent") << QVariant() << AppSettings::LLMProvider::openAICompatible;
    }

    void provider()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppSettings::LLMProvider, expected);
        DefaultsFile file;
        if (stored.isValid())
            file.seed({{"lirabel.llm.provider", stored}});
        AppSettings settings(file.open());
        QCOMPARE(settings.llmProvider(), expected);
    }

    void voiceMapWithOneNumberLoadsEmpty()
    {
        DefaultsFile file;
        file.seed({{"lirabel.narration.voices", QVariantMap{{"fr", "voice-a"}, {"en", 3}}}});
        QVERIFY(AppSettings(file.open()).narrationVoices().isEmpty());
        DefaultsFile good;
        good.seed({{"lirabel.narration.voices", QVariantMap{{"fr", "voice-a"}}}});
        QCOMPARE(AppSettings(good.open()).narrationVoices(), (AppSettings::VoiceMap{{"fr", "voice-a"}}));
    }

    void everySettingSurvivesARestart()
    {
        DefaultsFile file;
        {
            AppSettings settings(file.open());
            settings.setServerURLText(QStringLiteral("calibre.example.org/opds"));
            settings.setUsername(QStringLiteral("reader"));
            settings.setLibraryID(QStringLiteral("Calibre_Library"));
            settings.setConvertAutomatically(true);
            settings.setLlmProvider(AppSettings::LLMProvider::anthropic);
            settings.setLlmBaseURLText(QStringLiteral("https://api.example.org/v1"));
            settings.setLlmModel(QStringLiteral("m"));
            settings.setCarDeviceName(QStringLiteral("Voiture"));
            settings.setNativeLanguage(QStringLiteral("it"));
            settings.setTranslationLanguage(QStringLiteral("ja"));
            settings.setDrivingLanguage(QStringLiteral("ko"));
            settings.setHasCompletedWelcome(true);
            settings.setVoiceIdentifier(QStringLiteral("v1"), QStringLiteral("fr-FR"));
        }
        AppSettings again(file.open());
        QCOMPARE(again.serverURLText(), QStringLiteral("calibre.example.org/opds"));
        QCOMPARE(again.username(), QStringLiteral("reader"));
        QCOMPARE(again.libraryID(), std::optional(QStringLiteral("Calibre_Library")));
        QVERIFY(again.convertAutomatically());
        QCOMPARE(again.llmProvider(), AppSettings::LLMProvider::anthropic);
        QCOMPARE(again.llmBaseURLText(), QStringLiteral("https://api.example.org/v1"));
        QCOMPARE(again.llmModel(), QStringLiteral("m"));
        QCOMPARE(again.carDeviceName(), std::optional(QStringLiteral("Voiture")));
        QCOMPARE(again.nativeLanguage(), QStringLiteral("it"));
        QCOMPARE(again.translationLanguage(), QStringLiteral("ja"));
        QCOMPARE(again.drivingLanguage(), std::optional(QStringLiteral("ko")));
        QVERIFY(again.hasCompletedWelcome());
        QCOMPARE(again.voiceIdentifier(QStringLiteral("fr")), std::optional(QStringLiteral("v1")));
        QCOMPARE(file.stored(QStringLiteral("lirabel.llm.provider")).toString(), QStringLiteral("anthropic"));
    }
};
LIRABEL_TEST(AppSettingsLoadingTests);

class AppSettingsWritingTests : public QObject
{
    Q_OBJECT
private slots:
    void noneRemovesOptionalKeys()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        settings.setLibraryID(QStringLiteral("lib"));
        settings.setCarDeviceName(QStringLiteral("car"));
        QVERIFY(file.contains(QStringLiteral("lirabel.server.libraryID")));
        settings.setLibraryID(std::nullopt);
        settings.setCarDeviceName(std::nullopt);
        QVERIFY(!file.contains(QStringLiteral("lirabel.server.libraryID")));
        QVERIFY(!file.contains(QStringLiteral("lirabel.driving.carDevice")));
        settings.setDrivingLanguage(QStringLiteral("en"));
        settings.setDrivingLanguage(std::nullopt);
        QCOMPARE(file.stored(QStringLiteral("lirabel.driving.language")).toString(), QStringLiteral("original"));
    }

    void equalValueWritesWithoutNotifying()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        settings.setLlmModel(QStringLiteral("same"));
        QSignalSpy spy(&settings, &AppSettings::llmModelChanged);
        settings.defaults().remove(QStringLiteral("lirabel.llm.model"));
        settings.setLlmModel(QStringLiteral("same"));
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(file.stored(QStringLiteral("lirabel.llm.model")).toString(), QStringLiteral("same"));
        settings.setLlmModel(QStringLiteral("other"));
        QCOMPARE(spy.count(), 1);
    }

    // What is typed key by key reaches the file on disk once typing pauses,
    // and nothing typed is lost when the settings close before that.
    void typedTextReachesTheFileOnDisk_data()
    {
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("typing pauses") << false;
        QTest::newRow("closed while typing") << true;
    }
    void typedTextReachesTheFileOnDisk()
    {
        QFETCH(bool, closeAtOnce);
        DefaultsFile file;
        const auto onDisk = [&] {
            QFile bytes(file.path());
            return bytes.open(QIODevice::ReadOnly) ? QString::fromUtf8(bytes.readAll()) : QString();
        };
        auto settings = std::make_unique<AppSettings>(file.open());
        for (const QString &typed : { QStringLiteral("b"), QStringLiteral("bi"), QStringLiteral("bib.lan") })
            settings->setServerURLText(typed);
        settings->setUsername(QStringLiteral("lectrice"));
        settings->setLlmBaseURLText(QStringLiteral("http://modele.lan:1234/v1"));
        settings->setLlmModel(QStringLiteral("mistral"));
        if (closeAtOnce)
            settings.reset();
        for (const char *expected : { "bib.lan", "lectrice", "modele.lan:1234", "mistral" })
            QTRY_VERIFY2(onDisk().contains(QString::fromUtf8(expected)), expected);
    }

    void optionalEqualityTellsNoneFromEmpty()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        QSignalSpy spy(&settings, &AppSettings::libraryIDChanged);
        settings.setLibraryID(std::nullopt);
        QCOMPARE(spy.count(), 0);
        settings.setLibraryID(QString());
        QCOMPARE(spy.count(), 1);
        QVERIFY(settings.property("libraryID").isValid());
    }

    void propertiesAreObservableByName()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        QSignalSpy spy(&settings, &AppSettings::hasCompletedWelcomeChanged);
        QVERIFY(settings.setProperty("hasCompletedWelcome", true));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(settings.property("nativeLanguage").toString(), QStringLiteral("fr"));
    }
};
LIRABEL_TEST(AppSettingsWritingTests);

class ServerAddressTests : public QObject
{
    Q_OBJECT
private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty = none
        QTest::newRow("port, local prefix, page path, blanks") << "  192.168.1.20:8080/opds/ \n" << "http://192.168.1.20:8080";
        QTest::newRow("local path kept") << "10.0.0.5/calibre/" << "http://10.0.0.5/calibre";
        QTest::newRow("longer path kept whole") << "10.0.0.5/calibre/opds" << "http://10.0.0.5/calibre/opds";
        QTest::newRow("page path in capitals") << "10.0.0.5/OPDS" << "http://10.0.0.5";
        QTest::newRow("public host") << "books.example.org" << "https://books.example.org";
        QTest::newRow("public host with port") << "books.example.org:8080" << "http://books.example.org:8080";
        QTest::newRow("typed http stays") << "http://books.example.org" << "http://books.example.org";
        QTest::newRow("query and fragment") << "https://books.example.org/?x=1#top" << "https://books.example.org";
        QTest::newRow("path case kept") << "nas.lan/Calibre" << "http://nas.lan/Calibre";
        QTest::newRow("user info dropped") << "http://reader:secret@10.0.0.5:8080/" << "http://10.0.0.5:8080";
        QTest::newRow("user info without scheme") << "reader:secret@books.example.org" << "https://books.example.org";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("scheme only") << "http://" << "";
        QTest::newRow("space inside") << "http://a b.org" << "";
    }

    void normalize()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto url = AppSettings::normalizedServerURL(typed);
        QCOMPARE(url.has_value(), !expected.isEmpty());
        if (url) {
            QCOMPARE(url->toString(), expected);
            QVERIFY(url->userInfo().isEmpty());
        }
    }

    void userInfoNeverReachesTheDefaults()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        settings.setServerURLText(QStringLiteral("http://reader:s3cret@10.0.0.5:8080/opds"));
        QCOMPARE(settings.serverURLText(), QStringLiteral("http://10.0.0.5:8080/opds"));
        QVERIFY(!file.stored(QStringLiteral("lirabel.server.url")).toString().contains(QStringLiteral("s3cret")));

        DefaultsFile leaked;
        leaked.seed({{"lirabel.server.url", "reader:s3cret@nas.lan"}});
        AppSettings cleaned(leaked.open());
        QCOMPARE(cleaned.serverURLText(), QStringLiteral("nas.lan"));
        QCOMPARE(leaked.stored(QStringLiteral("lirabel.server.url")).toString(), QStringLiteral("nas.lan"));
    }

    void withoutUserInfo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "http://host/a@b" << "http://host/a@b";
        QTest::newRow("scheme") << "https://u:p@host/x" << "https://host/x";
        QTest::newRow("no scheme") << "u@host:1" << "host:1";
        QTest::newRow("at in password") << "http://u:p@ss@host" << "http://host";
        QTest::newRow("at in query") << "host?x=a@b" << "host?x=a@b";
    }

    void withoutUserInfo()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppSettings::withoutUserInfo(text), expected);
    }
};
LIRABEL_TEST(ServerAddressTests);

class CredentialsTests : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<FakeSecretStore> m_store;
    std::unique_ptr<Keychain::ScopedBackend> m_scope;
    std::unique_ptr<DefaultsFile> m_file;
    std::unique_ptr<AppSettings> m_settings;

private slots:
    void init()
    {
        m_store = std::make_shared<FakeSecretStore>();
        m_scope = std::make_unique<Keychain::ScopedBackend>(m_store);
        m_file = std::make_unique<DefaultsFile>();
        m_settings = std::make_unique<AppSettings>(m_file->open());
    }
    void cleanup()
    {
        m_settings.reset();
        m_file.reset();
        m_scope.reset();
    }

    void keychainAccount()
    {
        m_settings->setUsername(QStringLiteral("reader"));
        m_settings->setServerURLText(QStringLiteral("http://10.0.0.5:8080/"));
        QCOMPARE(m_settings->keychainAccount(), QStringLiteral("reader@10.0.0.5"));
        m_settings->setServerURLText(QStringLiteral("10.0.0.5:8080"));
        QCOMPARE(m_settings->keychainAccount(), QStringLiteral("reader@10.0.0.5:8080"));
    }

    void serverAndMissingPassword()
    {
        m_settings->setServerURLText(QStringLiteral("10.0.0.5:8080"));
        m_settings->setLibraryID(QStringLiteral("lib"));
        QVERIFY(!m_settings->isMissingPassword());
        QCOMPARE(m_settings->server()->credentials, std::nullopt);
        QCOMPARE(m_settings->server()->defaultLibraryID, std::optional(QStringLiteral("lib")));

        m_settings->setUsername(QStringLiteral("reader"));
        QVERIFY(m_settings->isMissingPassword());
        QCOMPARE(m_settings->server()->credentials, std::nullopt);

        m_settings->setPassword(QStringLiteral("pw"));
        QVERIFY(!m_settings->isMissingPassword());
        const auto credentials = m_settings->server()->credentials;
        QVERIFY(credentials);
        QCOMPARE(credentials->username, QStringLiteral("reader"));
        QCOMPARE(credentials->password, QStringLiteral("pw"));
        QCOMPARE(Keychain::read(QStringLiteral("reader@10.0.0.5:8080")), std::optional(QStringLiteral("pw")));
        QVERIFY(m_file->open()->allKeys().filter(QStringLiteral("pw")).isEmpty());
        m_settings->setServerURLText(QString());
        QCOMPARE(m_settings->server(), std::nullopt);
    }

    void refusedSaveKeepsThePasswordForThisAccountOnly()
    {
        m_settings->setUsername(QStringLiteral("reader"));
        m_settings->setServerURLText(QStringLiteral("http://nas.lan"));
        m_store->refuseAdds(KeychainStatus::locked);
        QSignalSpy session(m_settings.get(), &AppSettings::sessionPasswordChanged);
        m_settings->setPassword(QStringLiteral("typed"));
        QCOMPARE(session.count(), 1);
        QCOMPARE(m_settings->password(), std::optional(QStringLiteral("typed")));
        QVERIFY(m_settings->keychainFailure());
        QVERIFY(m_settings->keychainFailure()->endsWith(QStringLiteral("(-25308)")));
        QVERIFY(!m_settings->keychainFailure()->contains(QStringLiteral("typed")));

        m_settings->setUsername(QStringLiteral("other"));
        QCOMPARE(m_settings->password(), std::nullopt);
        m_settings->setUsername(QStringLiteral("reader"));
        QCOMPARE(m_settings->password(), std::optional(QStringLiteral("typed")));

        m_store->refuseAdds(0);
        m_settings->setPassword(QStringLiteral("stored"));
        QCOMPARE(m_settings->sessionPassword(), std::nullopt);
        QCOMPARE(m_settings->keychainFailure(), std::nullopt);
        QCOMPARE(m_settings->password(), std::optional(QStringLiteral("stored")));
    }

    void emptyPasswordClearsEverything()
    {
        m_settings->setUsername(QStringLiteral("reader"));
        m_settings->setServerURLText(QStringLiteral("http://nas.lan"));
        m_settings->setPassword(QStringLiteral("pw"));
        m_store->refuseAdds(KeychainStatus::locked);
        m_settings->setPassword(QStringLiteral("pw2"));
        QVERIFY(m_settings->sessionPassword());
        m_settings->setPassword(QString());
        QCOMPARE(m_settings->password(), std::nullopt);
        QCOMPARE(m_settings->sessionPassword(), std::nullopt);
        QCOMPARE(m_settings->keychainFailure(), std::nullopt);
        QCOMPARE(m_store->itemCount(), 0);
    }

    void storedPasswordLeavesTheSessionPasswordSilent()
    {
        m_settings->setUsername(QStringLiteral("reader"));
        m_settings->setServerURLText(QStringLiteral("http://nas.lan"));
        QSignalSpy session(m_settings.get(), &AppSettings::sessionPasswordChanged);
        m_settings->setPassword(QStringLiteral("pw"));
        m_settings->setPassword(QString());
        QCOMPARE(session.count(), 0);
    }

    void passwordWithoutUserNameIsIgnored()
    {
        m_settings->setServerURLText(QStringLiteral("http://nas.lan"));
        QSignalSpy session(m_settings.get(), &AppSettings::sessionPasswordChanged);
        m_settings->setPassword(QStringLiteral("pw"));
        QCOMPARE(m_store->itemCount(), 0);
        QCOMPARE(session.count(), 0);
        QCOMPARE(m_settings->password(), std::nullopt);
    }
};
LIRABEL_TEST(CredentialsTests);

class NarrationVoiceChoiceTests : public QObject
{
    Q_OBJECT
private:
    static NarrationVoice voice(const QString &id, const QString &language)
    {
        return NarrationVoice{id, id, language, false};
    }

private slots:
    void storedVoiceServesEveryRegionWhileInstalled()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        settings.setVoiceIdentifier(QStringLiteral("fr-voice"), QStringLiteral("fr-FR"));
        const QList<NarrationVoice> installed{voice(QStringLiteral("en-voice"), QStringLiteral("en-US")),
                                              voice(QStringLiteral("fr-voice"), QStringLiteral("fr-FR"))};
        QCOMPARE(settings.voiceIdentifier(QStringLiteral(" FR_ca ")), std::optional(QStringLiteral("fr-voice")));
        QCOMPARE(settings.voice(QStringLiteral("fr_CA"), installed), std::optional(QStringLiteral("fr-voice")));
        QCOMPARE(settings.voice(QStringLiteral("fr"), {}), std::nullopt);
        QCOMPARE(settings.voice(QStringLiteral("fr"), {installed.first()}), std::nullopt);
        QCOMPARE(settings.voice(QStringLiteral("en"), installed), std::nullopt);
    }

    void voiceThatSpeaksAnotherLanguageIsNotUsed()
    {
        DefaultsFile file;
        file.seed({{"lirabel.narration.voices", QVariantMap{{"de", "shared-id"}}}});
        AppSettings settings(file.open());
        QCOMPARE(settings.voice(QStringLiteral("de-DE"), {voice(QStringLiteral("shared-id"), QStringLiteral("en-GB"))}),
                 std::nullopt);
    }

    void settingAlwaysNotifiesAndWritesTheWholeMap()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        QSignalSpy spy(&settings, &AppSettings::narrationVoicesChanged);
        settings.setVoiceIdentifier(QStringLiteral("a"), QStringLiteral("it"));
        settings.setVoiceIdentifier(QStringLiteral("a"), QStringLiteral("it-IT"));
        QCOMPARE(spy.count(), 2);
        settings.setVoiceIdentifier(QStringLiteral("b"), QStringLiteral("ja"));
        settings.setVoiceIdentifier(QString(), QStringLiteral("it"));
        QCOMPARE(file.stored(QStringLiteral("lirabel.narration.voices")).toMap(), (QVariantMap{{"ja", "b"}}));
    }

    void tagWithoutLanguageChangesNothing()
    {
        DefaultsFile file;
        AppSettings settings(file.open());
        QSignalSpy spy(&settings, &AppSettings::narrationVoicesChanged);
        settings.setVoiceIdentifier(QStringLiteral("x"), QStringLiteral(" -- "));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!file.contains(QStringLiteral("lirabel.narration.voices")));
    }

    void providerLabelsAndRawValues()
    {
        QCOMPARE(AppSettings::label(AppSettings::LLMProvider::anthropic), QStringLiteral("Anthropic"));
        QCOMPARE(AppSettings::label(AppSettings::LLMProvider::openAICompatible),
                 QStringLiteral("Compatible OpenAI (LM Studio, Ollama…)"));
        QCOMPARE(AppSettings::providerFromRawValue(QStringLiteral("anthropic")),
                 std::optional(AppSettings::LLMProvider::anthropic));
        QCOMPARE(AppSettings::providerFromRawValue(QStringLiteral("Anthropic")), std::nullopt);
        QCOMPARE(AppSettings::allProviders().size(), 2);
    }
};
LIRABEL_TEST(NarrationVoiceChoiceTests);

#include "tst_AppSettings.moc"
