/*
 * Lays out two stacked groups of the settings form: feedback buttons, and the running build's
 * version and commit. Everything is created once in the constructor and no member is kept. A click
 * sends nothing itself: it emits feedbackRequested with the kind tied to that button, and opening
 * a message is left to whoever is connected.
 */
#include "LirabelUI/settings/widgets/HelpSection.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HelpSection::HelpSection(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto help = FormParts::section(L10n::string(QStringLiteral("Aide et retour")),
        L10n::string(
            QStringLiteral("Ton message s'ouvre dans ton application Mail, prérempli et modifiable. Rien "
                           "n'est envoyé automatiquement.")),
        this);
    // Captures by reference because it runs only inside this constructor. The click handler it
    // connects outlives the call, so that one holds its own copy of kind.
    const auto addButton
        = [&](const QString &text, const char *icon, QStyle::StandardPixmap fallback, Feedback::Kind kind) {
              auto *button = new QPushButton(FormParts::icon(this, icon, fallback), text, help.widget);
              button->setAccessibleName(text);
              button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
              connect(button, &QPushButton::clicked, this, [this, kind] { emit feedbackRequested(kind); });
              help.rows->addWidget(button);
          };
    addButton(L10n::string(QStringLiteral("Signaler un problème")), "dialog-warning",
        QStyle::SP_MessageBoxWarning, Feedback::Kind::bug);
    addButton(L10n::string(QStringLiteral("Proposer une fonctionnalité")), "dialog-information",
        QStyle::SP_MessageBoxInformation, Feedback::Kind::suggestion);
    layout->addWidget(help.widget);

    auto about = FormParts::section(L10n::string(QStringLiteral("À propos")), {}, this);
    auto *form = new QFormLayout;
    about.rows->addLayout(form);
    QLabel *version = FormParts::plainLabel(Feedback::appVersion(), about.widget);
    // A label's text cannot be selected by default; this lets the user copy the version with the
    // mouse, and the commit below likewise.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(L10n::string(QStringLiteral("Version")), version);
    QLabel *commit = FormParts::plainLabel(Feedback::commit(), about.widget);
    commit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(L10n::string(QStringLiteral("Commit")), commit);
    layout->addWidget(about.widget);
}
