/*
 * Builds the closing summary of the welcome as rows of title and detail, and keeps the same text
 * as the page's accessible description. refresh() empties the rows and adds those for books,
 * Calibre and translation at once, then hands the model check to a worker. The answer comes back
 * to addDigestsRow(), which adds the last row, marks the summary complete and emits completed(). A
 * generation counter ties each answer to the refresh that asked for it.
 */
#include "LirabelUI/settings/widgets/WelcomeReadyPage.h"

#include "LanguageModel/ReachedModels.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/WelcomePages.h"

#include <QVBoxLayout>
#include <QtConcurrent>

WelcomeReadyPage::WelcomeReadyPage(
    AppSettings *settings, ConnectionStore *connection, UnifiedLibrary *library, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_connection(connection)
    , m_library(library)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_headline = L10n::string(QStringLiteral("Tout est en place."));
    layout->addWidget(WelcomePages::headline(m_headline, 1.2, this));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    layout->addLayout(m_rows);
    layout->addWidget(FormParts::noteLabel(
        L10n::string(
            QStringLiteral("Tout se change plus tard par l'icône de serveur, en haut de la bibliothèque.")),
        this));
    layout->addStretch(1);
    refresh();
}

void WelcomeReadyPage::refresh()
{
    // takeAt() only detaches an item: the row's widget still belongs to the page and the item to
    // the caller, so both are deleted here.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_summary.clear();
    // Stays false until addDigestsRow(), so a caller that checks isComplete() right after
    // refresh() knows to wait for completed().
    m_complete = false;
    const qsizetype books = m_library->local()->books().size();
    addRow(books > 0, L10n::string(QStringLiteral("Livres sur l'appareil")),
        books > 0 ? L10n::stringCount(QStringLiteral("%lld livres"), books)
                  : L10n::string(QStringLiteral("Ajoute-en un avec le + de la bibliothèque")));
    const bool connected = m_connection->status().kind == ConnectionStore::Status::Kind::connected;
    addRow(connected, L10n::string(QStringLiteral("Serveur Calibre")),
        connected ? L10n::string(QStringLiteral("Connecté"))
                  : L10n::string(QStringLiteral("Non configuré — facultatif")));
    addRow(true,
        L10n::string(QStringLiteral("Traduction vers : %1$@"),
            ReadingLanguages::displayName(m_settings->translationLanguage(), L10n::locale())),
        L10n::string(QStringLiteral("Sur l'appareil, hors-ligne")));
    // Whether spoken digests have a model to write them: a locked keyring may
    // keep the keychain waiting for the user, so the key is read on a worker.
    const quint64 generation = ++m_generation;
    // The recipe is copied into the task, so the worker does not touch m_settings; only whether
    // make() gave a client comes back.
    whenFinished(
        QtConcurrent::run([recipe = m_settings->digestClientRecipe()] { return recipe.make() != nullptr; }),
        this, [this, generation](bool hasModel) {
            // If a second refresh() starts before the first one's answer, that answer carries 1
            // while m_generation is 2, and it is dropped. Otherwise the page would get two digest
            // rows.
            if (generation == m_generation)
                addDigestsRow(hasModel);
        });
}

void WelcomeReadyPage::addDigestsRow(bool hasModel)
{
    // Configured is not working: "Prêt" only once the model has answered.
    const DigestClientRecipe recipe = m_settings->digestClientRecipe();
    const bool answered = hasModel && LanguageModel::ReachedModels::answered(recipe.baseURL, recipe.model);
    addRow(answered, L10n::string(QStringLiteral("Résumés parlés")),
        answered       ? L10n::string(QStringLiteral("Prêt — le modèle a répondu"))
            : hasModel ? configuredModelText()
                       : L10n::string(QStringLiteral("Pas de modèle configuré — facultatif")));
    // Set before the signal, so that a slot asking isComplete() gets true.
    m_complete = true;
    emit completed();
}

void WelcomeReadyPage::addRow(bool ok, const QString &title, const QString &detail)
{
    m_rows->addWidget(WelcomePages::summaryRow(ok, title, detail, this));
    m_summary << L10n::string(QStringLiteral("%1$@ : %2$@."), title, detail);
    // Rebuilt from the headline at each row, so the description matches the rows on screen even
    // while the last one is awaited.
    setAccessibleDescription((QStringList { m_headline } + m_summary).join(QLatin1Char(' ')));
}

// Provider, address and model must all equal their defaults to count as untouched; changing just
// one gives the "Configuré" text.
QString WelcomeReadyPage::configuredModelText() const
{
    // A model step left as it came is the default address, which nobody chose.
    const bool untouched = m_settings->llmProvider() == AppSettings::LLMProvider::openAICompatible
        && m_settings->llmBaseURLText() == AppSettings::defaultLLMBaseURL
        && m_settings->llmModel() == AppSettings::defaultLLMModel;
    return untouched
        ? L10n::string(QStringLiteral("Adresse par défaut (LM Studio sur cet ordinateur) — non vérifiée"))
        : L10n::string(QStringLiteral("Configuré — non vérifié"));
}
