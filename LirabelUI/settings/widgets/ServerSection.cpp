/*
 * Builds the server part of the settings form and keeps it in step with the settings and the
 * shared connection. Address and user name go to the settings through bound fields, while the
 * password passes through a SecretField that reads and stores it separately. Connecting stores the
 * password first and then asks the ConnectionStore for an attempt; status changes come back
 * through statusChanged, which refreshes the button and the busy indicator. A change of address or
 * user name also schedules a new read of the password.
 */
#include "LirabelUI/settings/widgets/ServerSection.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/SecretField.h"
#include "LirabelUI/settings/widgets/SettingsFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ServerSection::ServerSection(AppSettings *settings, ConnectionStore *connection, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_connection(connection)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto server = FormParts::section(L10n::string(QStringLiteral("Serveur Calibre")), {}, this);
    server.rows->addWidget(SettingsFields::serverAddress(settings, server.widget));
    server.rows->addWidget(FormParts::codeNoteLabel(
        L10n::string(QStringLiteral("Lance `calibre-server` sur la machine qui héberge la bibliothèque.")),
        server.widget));
    layout->addWidget(server.widget);

    auto credentials = FormParts::section(L10n::string(QStringLiteral("Identifiants")), {}, this);
    credentials.rows->addWidget(SettingsFields::userName(settings, credentials.widget));
    m_password = SettingsFields::password(credentials.widget);
    credentials.rows->addWidget(m_password);
    // The lookup is made anew at each load(), so it is built from the settings as they stand then,
    // not as they were when the form opened.
    m_secret = new SecretField(
        m_password, [settings] { return settings->passwordLookup(); },
        [settings](const QString &text) { settings->setPassword(text); }, this);
    credentials.rows->addWidget(FormParts::noteLabel(
        L10n::string(
            QStringLiteral("À remplir seulement si le serveur tourne avec --enable-auth. Le mot de passe va "
                           "dans le Keychain.")),
        credentials.widget));
    m_keychainRow
        = FormParts::iconTextRow(FormParts::icon(this, "dialog-warning", QStyle::SP_MessageBoxWarning),
            L10n::string(QStringLiteral("Attention")), QString(), FormParts::orange, credentials.widget);
    m_keychainRow->setObjectName(QStringLiteral("keychainFailure"));
    credentials.rows->addWidget(m_keychainRow);
    layout->addWidget(credentials.widget);

    // This local is named connect and hides QObject's member function, which is why the
    // connections below spell out QObject::connect.
    auto connect = FormParts::section({}, {}, this);
    const auto busy
        = SettingsFields::busyButton(L10n::string(QStringLiteral("Se connecter")), connect.widget);
    m_connect = busy.button;
    m_spinner = busy.spinner;
    connect.rows->addWidget(m_connect);
    layout->addWidget(connect.widget);

    QObject::connect(m_connect, &QPushButton::clicked, this, &ServerSection::connectToServer);
    QObject::connect(connection, &ConnectionStore::statusChanged, this, &ServerSection::showStatus);
    QObject::connect(settings, &AppSettings::serverURLTextChanged, this, &ServerSection::showStatus);
    QObject::connect(
        settings, &AppSettings::keychainFailureChanged, this, &ServerSection::showKeychainFailure);
    // The field holds the secret of one account: when the account changes it
    // shows that account's password, so it is never saved under another one.
    // Read once the typing pauses, not once per keystroke.
    QObject::connect(settings, &AppSettings::usernameChanged, m_secret, &SecretField::reloadSoon);
    // Both signals restart the same 300 ms single-shot timer: changes at 0, 100 and 200 ms lead to
    // one read, at about 500 ms.
    QObject::connect(settings, &AppSettings::serverURLTextChanged, m_secret, &SecretField::reloadSoon);
    // The signals only report later changes, so the present state is shown once by hand.
    showStatus();
    showKeychainFailure();
}

void ServerSection::loadPassword()
{
    m_secret->load();
}

void ServerSection::connectToServer()
{
    // Storing comes first so that the attempt finds the typed password in the settings. A field
    // left untouched while its secret is still being read is skipped, and its unfinished read goes
    // on.
    m_secret->store();
    m_connection->connect();
}

void ServerSection::keepTypedPassword()
{
    m_secret->storeIfEdited();
}

void ServerSection::showStatus()
{
    m_connect->setEnabled(m_connection->needsConnection());
    m_spinner->setVisible(m_connection->status().kind == ConnectionStore::Status::Kind::connecting);
}

void ServerSection::showKeychainFailure()
{
    // The value is dereferenced only when there is a failure to report; otherwise showWarning() is
    // given nullopt.
    const auto failure = m_settings->keychainFailure();
    FormParts::showWarning(m_keychainRow,
        failure ? std::optional(
            L10n::string(QStringLiteral("Le Keychain a refusé d'enregistrer le mot de passe : "
                                        "%1$@\n\nIl reste valable jusqu'à la fermeture de l'app. Un "
                                        "build signé sur un appareil le garde pour de bon."),
                *failure))
                : std::nullopt);
}
