/*
 * Builds a fixed, single-choice menu of listening languages once, in the constructor. A choice
 * goes to DrivingMode, and the label and check mark come back from it through refresh(), which the
 * settings' change signal triggers. The button keeps no copy of the chosen language.
 */
#include "LirabelUI/driving/widgets/DrivingLanguageMenu.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingIcons.h"

#include <QActionGroup>
#include <QMenu>

DrivingLanguageMenu::DrivingLanguageMenu(DrivingMode *mode, QWidget *parent)
    : QToolButton(parent)
    , m_mode(mode)
    , m_options(new QActionGroup(this))
{
    setIcon(DrivingIcons::icon(QStringLiteral("globe")));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(L10n::string(QStringLiteral("Langue d'écoute")));

    auto *menu = new QMenu(this);
    menu->addSection(L10n::string(QStringLiteral("Écouter en")));
    const auto addOption = [&](const QString &label, const std::optional<QString> &code) {
        QAction *action = menu->addAction(label);
        action->setCheckable(true);
        // An invalid QVariant marks the book's own language; refresh() tells the options apart by
        // it.
        action->setData(code ? QVariant(*code) : QVariant());
        m_options->addAction(action);
        // code is captured by value because the loop variable is gone when the user picks an
        // option.
        connect(action, &QAction::triggered, this, [this, code] { m_mode->setListeningLanguage(code); });
    };
    addOption(L10n::string(QStringLiteral("Langue du livre")), std::nullopt);
    for (const QString &code : ReadingLanguages::supported())
        addOption(ReadingLanguages::pickerLabel(code), code);
    setMenu(menu);
    AccessibleMenuButton::expose(this);

    // Without settings there is no signal to follow, and the label keeps what the last refresh()
    // gave it.
    if (AppSettings *settings = m_mode->settings())
        connect(settings, &AppSettings::drivingLanguageChanged, this, &DrivingLanguageMenu::refresh);
    refresh();
}

void DrivingLanguageMenu::refresh()
{
    const std::optional<QString> language = m_mode->listeningLanguage();
    setText(language ? ReadingLanguages::shortCode(*language) : QStringLiteral("VO"));
    setAccessibleDescription(language ? ReadingLanguages::displayName(*language)
                                      : L10n::string(QStringLiteral("Langue du livre")));
    for (QAction *action : m_options->actions()) {
        const QVariant data = action->data();
        // With "fr" chosen only the option holding "fr" is checked; with no language, only the one
        // without data.
        action->setChecked(language ? data.toString() == *language : !data.isValid());
    }
}
