#include "LirabelUI/settings/widgets/LLMSection.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

LLMSection::LLMSection(AppSettings *settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto section = FormParts::section(L10n::string(QStringLiteral("Modèle de langage, pour les résumés")), {}, this);
    layout->addWidget(section.widget);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section.rows->addLayout(form);

    auto *provider = new QComboBox(section.widget);
    for (const auto choice : AppSettings::allProviders())
        provider->addItem(AppSettings::label(choice), QVariant::fromValue(choice));
    provider->setAccessibleName(L10n::string(QStringLiteral("Fournisseur")));
    FormParts::bindCombo(provider, settings, &AppSettings::llmProvider, &AppSettings::setLlmProvider,
                         &AppSettings::llmProviderChanged);
    form->addRow(L10n::string(QStringLiteral("Fournisseur")), provider);

    auto *baseURL = new QLineEdit(section.widget);
    baseURL->setPlaceholderText(AppSettings::defaultLLMBaseURL);
    baseURL->setAccessibleName(L10n::string(QStringLiteral("Adresse du modèle")));
    FormParts::bindLineEdit(baseURL, settings, &AppSettings::llmBaseURLText, &AppSettings::setLlmBaseURLText,
                            &AppSettings::llmBaseURLTextChanged);
    m_baseURLRow = baseURL;
    form->addRow(baseURL);

    auto *model = new QLineEdit(section.widget);
    model->setAccessibleName(L10n::string(QStringLiteral("Modèle")));
    FormParts::bindLineEdit(model, settings, &AppSettings::llmModel, &AppSettings::setLlmModel,
                            &AppSettings::llmModelChanged);
    form->addRow(L10n::string(QStringLiteral("Modèle")), model);

    m_key = new QLineEdit(section.widget);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(L10n::string(QStringLiteral("Clé d'API (inutile pour LM Studio)")));
    form->addRow(L10n::string(QStringLiteral("Clé d'API (inutile pour LM Studio)")), m_key);
    connect(m_key, &QLineEdit::returnPressed, this, &LLMSection::saveKey);

    section.rows->addWidget(FormParts::noteLabel(
        L10n::string(QStringLiteral("Lance LM Studio ou Ollama sur le Mac et laisse l'adresse par défaut : les résumés "
                                    "ne coûtent alors rien et aucune donnée ne sort du réseau.")),
        section.widget));

    const auto showBaseURL = [this] {
        m_baseURLRow->setVisible(m_settings->llmProvider() != AppSettings::LLMProvider::anthropic);
    };
    showBaseURL();
    connect(settings, &AppSettings::llmProviderChanged, this, showBaseURL);
    // The key belongs to the provider and its endpoint: when either changes the
    // field shows that account's key, so Return never saves it under another.
    connect(settings, &AppSettings::llmProviderChanged, this, &LLMSection::loadKey);
    connect(settings, &AppSettings::llmBaseURLTextChanged, this, &LLMSection::loadKey);
}

void LLMSection::loadKey()
{
    m_key->setText(m_settings->llmAPIKey().value_or(QString()));
}

void LLMSection::saveKey()
{
    m_settings->setLlmAPIKey(m_key->text());
}
