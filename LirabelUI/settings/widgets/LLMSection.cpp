/*
 * Builds the language model form and keeps it in step with AppSettings and, when there is one, the
 * usage meter. Provider, address and model are bound both ways, so an edit is written at once and
 * an outside change shows up here. The API key goes through SecretField instead, with explicit
 * load and store steps. Change signals drive the rest: showProvider adapts the rows to the
 * provider, showUsage redraws the spending, and showKeychainFailure shows or hides the warning.
 */
#include "LirabelUI/settings/widgets/LLMSection.h"

#include "LanguageModel/AnthropicClient.h"
#include "LanguageModel/Money.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/widgets/ValueLabel.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/SecretField.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LLMSection::LLMSection(AppSettings *settings, LanguageModel::UsageMeter *usage, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_usage(usage)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto section
        = FormParts::section(L10n::string(QStringLiteral("Modèle de langage, pour les résumés")), {}, this);
    layout->addWidget(section.widget);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section.rows->addLayout(form);

    auto *provider = new QComboBox(section.widget);
    // The entries must exist before bindCombo, which selects the current provider by item data
    // straight away; on an empty combo it would find nothing and leave no selection.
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
    // Added without a label, so the field spans both columns and hiding it for Anthropic leaves no
    // orphan title behind. The placeholder and accessible name say what it is for.
    form->addRow(baseURL);

    auto *model = new QLineEdit(section.widget);
    model->setAccessibleName(L10n::string(QStringLiteral("Modèle")));
    FormParts::bindLineEdit(
        model, settings, &AppSettings::llmModel, &AppSettings::setLlmModel, &AppSettings::llmModelChanged);
    form->addRow(L10n::string(QStringLiteral("Modèle")), model);

    m_key = new QLineEdit(section.widget);
    m_key->setEchoMode(QLineEdit::Password);
    // Made by hand because its text changes with the provider. Unlike addRow with a string, addRow
    // with a label widget sets no buddy, hence the explicit setBuddy.
    auto *keyTitle = new QLabel(section.widget);
    keyTitle->setBuddy(m_key);
    form->addRow(keyTitle, m_key);
    m_secret = new SecretField(
        m_key, [settings] { return settings->llmAPIKeyLookup(); },
        [settings](const QString &text) { settings->setLlmAPIKey(text); }, this);
    connect(m_key, &QLineEdit::returnPressed, this, &LLMSection::saveKey);

    m_keychainRow
        = FormParts::iconTextRow(FormParts::icon(this, "dialog-warning", QStyle::SP_MessageBoxWarning),
            L10n::string(QStringLiteral("Attention")), QString(), FormParts::orange, section.widget);
    m_keychainRow->setObjectName(QStringLiteral("keyKeychainFailure"));
    section.rows->addWidget(m_keychainRow);
    QLabel *localHint = FormParts::noteLabel(
        L10n::string(QStringLiteral(
            "Lance LM Studio ou Ollama sur le Mac et laisse l'adresse par défaut : les résumés "
            "ne coûtent alors rien et aucune donnée ne sort du réseau.")),
        section.widget);
    localHint->setObjectName(QStringLiteral("localServerHint"));
    section.rows->addWidget(localHint);
    // Without a meter the three usage pointers stay null, so capStepper(), capLabel() and
    // spentLabel() then return null.
    if (m_usage)
        addUsageRows(section.widget, section.rows);

    // Takes the local widgets as pointer copies, since it runs again long after the constructor
    // returns. Switching to Anthropic, for example, hides the address and the local hint, shows
    // the client's default model as placeholder and shortens the key's title; switching back
    // undoes all four.
    const auto showProvider = [this, keyTitle, localHint, model] {
        const bool anthropic = m_settings->llmProvider() == AppSettings::LLMProvider::anthropic;
        m_baseURLRow->setVisible(!anthropic);
        // The hint is about servers on the user's network, which Anthropic is not.
        localHint->setVisible(!anthropic);
        model->setPlaceholderText(anthropic ? LanguageModel::AnthropicClient::defaultModel : QString());
        // Anthropic always needs its key; only a local server goes without.
        const QString title = anthropic ? L10n::string(QStringLiteral("Clé d'API"))
                                        : L10n::string(QStringLiteral("Clé d'API (inutile pour LM Studio)"));
        keyTitle->setText(title);
        m_key->setAccessibleName(title);
    };
    // The connection reports only later changes, so the first state has to be applied by hand.
    showProvider();
    connect(settings, &AppSettings::llmProviderChanged, this, showProvider);
    // The key belongs to the provider and its endpoint: when either changes the
    // field shows that account's key, so Return never saves it under another.
    // Read once the typing pauses, not once per keystroke.
    connect(settings, &AppSettings::llmProviderChanged, m_secret, &SecretField::reloadSoon);
    connect(settings, &AppSettings::llmBaseURLTextChanged, m_secret, &SecretField::reloadSoon);
    connect(settings, &AppSettings::llmKeychainFailureChanged, this, &LLMSection::showKeychainFailure);
    // The row was created with an empty text; this call hides it unless a failure is already
    // recorded.
    showKeychainFailure();
}

// Requires m_usage to be set. It is also the only place that calls or connects showUsage, which
// therefore never meets null widgets.
void LLMSection::addUsageRows(QWidget *section, QVBoxLayout *rows)
{
    auto *form = new QFormLayout;
    m_spent = FormParts::plainLabel(QString(), section);
    m_spent->setAccessibleName(L10n::string(QStringLiteral("Dépensé ce mois")));
    form->addRow(L10n::string(QStringLiteral("Dépensé ce mois")), m_spent);
    m_capLabel = FormParts::plainLabel(QString(), section);
    m_capLabel->setWordWrap(false);
    m_cap = new QDoubleSpinBox(section);
    m_cap->setRange(0, 100);
    m_cap->setSingleStep(5);
    m_cap->setDecimals(0);
    m_cap->setSuffix(QStringLiteral(" $"));
    // Shown in place of the number at the minimum, so 0 reads as no cap, the same meaning
    // showUsage gives it.
    m_cap->setSpecialValueText(L10n::string(QStringLiteral("aucun")));
    m_cap->setAccessibleName(L10n::string(QStringLiteral("Plafond mensuel")));
    form->addRow(m_capLabel, m_cap);
    rows->addLayout(form);
    // Every step is stored at once by the meter.
    connect(m_cap, &QDoubleSpinBox::valueChanged, m_usage, &LanguageModel::UsageMeter::setMonthlyCapUSD);
    connect(m_usage, &LanguageModel::UsageMeter::monthlyCapUSDChanged, this, &LLMSection::showUsage);
    connect(m_usage, &LanguageModel::UsageMeter::spentThisMonthChanged, this, &LLMSection::showUsage);
    showUsage();
}

// Redraws both rows from the meter, which holds the real values; the widgets only mirror it. A
// step in the box goes to the meter first and comes back here through monthlyCapUSDChanged.
void LLMSection::showUsage()
{
    CoreWidgets::showValue(m_spent, LanguageModel::formatUSD(m_usage->spentThisMonth()));
    const double cap = m_usage->monthlyCapUSD();
    m_capLabel->setText(cap > 0 ? L10n::string(QStringLiteral("Plafond mensuel : %.0f $"), cap)
                                : L10n::string(QStringLiteral("Plafond mensuel : aucun")));
    // Keeps setValue from being taken for a user's step. With a cap of 150 the label reads 150 $
    // but the box is held to 100, and without the blocker that 100 would be written back to the
    // meter.
    const QSignalBlocker blocker(m_cap);
    m_cap->setValue(std::clamp(cap, 0.0, 100.0));
}

// An empty optional hides the row; otherwise the recorded reason is put into the message.
void LLMSection::showKeychainFailure()
{
    const auto failure = m_settings->llmKeychainFailure();
    FormParts::showWarning(m_keychainRow,
        failure ? std::optional(
            L10n::string(QStringLiteral("Le Keychain a refusé d'enregistrer la clé d'API : "
                                        "%1$@\n\nElle reste valable jusqu'à la fermeture de l'app."),
                *failure))
                : std::nullopt);
}

// The constructor does not call this itself; later changes of provider or address reload the field
// through reloadSoon.
void LLMSection::loadKey()
{
    m_secret->load();
}

// Also run by Return in the key field. It does not ask whether the text was edited, so calling it
// on an empty field deletes the stored key.
void LLMSection::saveKey()
{
    m_secret->store();
}

// For closing the form, where saveKey would be wrong: it would write an untouched field too, and
// an empty one means deletion.
void LLMSection::keepTypedKey()
{
    m_secret->storeIfEdited();
}
