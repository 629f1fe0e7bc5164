/*
 * Creates the input widgets for the server settings and a button with a built-in busy indicator.
 * The address and user name fields are each bound to a setting through its getter, setter and
 * change signal, whereas the password field is left unbound and its owner must read it. The
 * widgets are created under the parent passed in, which owns them.
 */
#include "LirabelUI/settings/widgets/SettingsFields.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace SettingsFields {

QLineEdit *serverAddress(AppSettings *settings, QWidget *parent)
{
    auto *address = new QLineEdit(parent);
    address->setPlaceholderText(QStringLiteral("bibliotheque.local:8080"));
    address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    address->setAccessibleName(L10n::string(QStringLiteral("Adresse du serveur")));
    FormParts::bindLineEdit(address, settings, &AppSettings::serverURLText, &AppSettings::setServerURLText,
        &AppSettings::serverURLTextChanged);
    return address;
}

QLineEdit *userName(AppSettings *settings, QWidget *parent)
{
    auto *user = new QLineEdit(parent);
    user->setPlaceholderText(L10n::string(QStringLiteral("Utilisateur")));
    user->setAccessibleName(L10n::string(QStringLiteral("Utilisateur")));
    FormParts::bindLineEdit(
        user, settings, &AppSettings::username, &AppSettings::setUsername, &AppSettings::usernameChanged);
    return user;
}

QLineEdit *password(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(L10n::string(QStringLiteral("Mot de passe")));
    field->setAccessibleName(L10n::string(QStringLiteral("Mot de passe")));
    return field;
}

BusyButton busyButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // The caption is a child label, so the button has no text of its own for a screen reader to
    // announce.
    button->setAccessibleName(text);
    // QPushButton sizes itself from its own text and icon, not from a layout inside it, so the
    // height is set here.
    button->setMinimumHeight(32);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 0, 12, 0);
    auto *label = new QLabel(text, button);
    // Lets presses on the caption reach the button beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    layout->addStretch(1);
    QProgressBar *spinner = FormParts::spinner(L10n::string(QStringLiteral("Connexion en cours")), button);
    spinner->hide();
    layout->addWidget(spinner);
    return { button, spinner };
}

} // namespace SettingsFields
