/*
 * Assembles a window-modal dialog that switches between two pages, the settings form and the
 * narration voices, inside one QStackedWidget. The form asks for the voices with
 * voiceSettingsRequested, and the back button on the voice page returns to the form. Both pages
 * are built up front and stay alive, so switching does not rebuild them. The bottom bar lies
 * outside the stack and is there on either page.
 */
#include "LirabelUI/settings/widgets/SettingsSheet.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/settings/widgets/ConnectionView.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

SettingsSheet::SettingsSheet(AppSettings *settings, ConnectionStore *connection,
    LanguageModel::UsageMeter *usage, std::shared_ptr<UrlOpener> opener, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(L10n::string(QStringLiteral("Réglages")));
    // Blocks the windows this one descends from, not the whole application; it must be set before
    // the dialog is shown to take effect.
    setWindowModality(Qt::WindowModal);
    ScreenFit::resize(this, QSize(760, 720));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_form = new ConnectionView(settings, connection, usage, std::move(opener), m_stack);
    // The first page added becomes the current one, so the sheet opens on the form.
    m_stack->addWidget(m_form);

    m_voicePage = new QWidget(m_stack);
    auto *voiceLayout = new QVBoxLayout(m_voicePage);
    voiceLayout->setContentsMargins(0, 8, 0, 0);
    auto *back = new QPushButton(FormParts::icon(this, "go-previous", QStyle::SP_ArrowBack),
        L10n::string(QStringLiteral("Réglages")), m_voicePage);
    back->setAccessibleName(L10n::string(QStringLiteral("Retour aux réglages")));
    back->setFlat(true);
    voiceLayout->addWidget(back, 0, Qt::AlignLeft);
    m_voices = new NarrationVoiceSettingsView(settings, {}, {}, m_voicePage);
    voiceLayout->addWidget(m_voices, 1);
    m_stack->addWidget(m_voicePage);
    layout->addWidget(m_stack, 1);
    connect(back, &QPushButton::clicked, this, &SettingsSheet::showForm);
    connect(m_form, &ConnectionView::voiceSettingsRequested, this, &SettingsSheet::showVoices);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 12);
    auto *tutorial = new QPushButton(L10n::string(QStringLiteral("Revoir le tutoriel")), this);
    tutorial->setAccessibleName(tutorial->text());
    auto *done = new QPushButton(L10n::string(QStringLiteral("Terminé")), this);
    done->setAccessibleName(done->text());
    bar->addWidget(tutorial);
    bar->addStretch(1);
    bar->addWidget(done);
    layout->addLayout(bar);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(tutorial, &QPushButton::clicked, this, [this] {
        // Closing before emitting means receivers run with the sheet already hidden, so a window
        // they open is not blocked by it.
        accept();
        emit tutorialRequested();
    });
    // No button answers Return for a field: Return in the server's address
    // connects, and nothing else (a dialog makes its first button the default).
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
}

void SettingsSheet::showVoices()
{
    // The title follows the page, so showForm() has to put the first one back.
    setWindowTitle(L10n::string(QStringLiteral("Voix de narration")));
    m_stack->setCurrentWidget(m_voicePage);
}

void SettingsSheet::showForm()
{
    setWindowTitle(L10n::string(QStringLiteral("Réglages")));
    m_stack->setCurrentWidget(m_form);
}
