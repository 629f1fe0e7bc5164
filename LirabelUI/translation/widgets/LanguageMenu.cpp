/*
 * Fills a menu once with a checkable action for each supported language code; the code travels as
 * the action's data, which setCurrentLanguage() compares to place the check mark.
 */
#include "LirabelUI/translation/widgets/LanguageMenu.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/ReadingLanguages.h"

#include <QActionGroup>

LanguageMenu::LanguageMenu(QWidget *parent)
    : QMenu(parent)
    , m_group(new QActionGroup(this))
{
    setTitle(L10n::string(QStringLiteral("Traduire vers")));
    addSection(title());
    for (const QString &code : ReadingLanguages::supported()) {
        QAction *action = addAction(ReadingLanguages::pickerLabel(code));
        action->setData(code);
        action->setCheckable(true);
        m_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, code] { emit languagePicked(code); });
    }
}

void LanguageMenu::setCurrentLanguage(const QString &code)
{
    // setChecked() does not emit triggered(), so languagePicked stays for the user's own choice.
    for (QAction *action : m_group->actions())
        action->setChecked(action->data().toString() == code);
}
