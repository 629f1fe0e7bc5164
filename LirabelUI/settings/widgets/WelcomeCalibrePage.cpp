/*
 * Builds the welcome page where a Calibre server's address and, if needed, a user name and
 * password are entered and the connection is tried. testConnection() hands a typed password to the
 * settings and starts an attempt on the shared ConnectionStore. showStatus() redraws the page from
 * that store when its status or capabilities change or the address is edited. The page keeps no
 * copy of the connection's state, so it can be redrawn at any time.
 */
#include "LirabelUI/settings/widgets/WelcomeCalibrePage.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/SettingsFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

WelcomeCalibrePage::WelcomeCalibrePage(AppSettings *settings, ConnectionStore *connection, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_connection(connection)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QLabel *intro = FormParts::codeNoteLabel(
        L10n::string(QStringLiteral(
            "Lance `calibre-server` sur la machine qui héberge ta bibliothèque, puis donne son adresse.")),
        this);
    layout->addWidget(intro);
    setAccessibleDescription(intro->accessibleName());

    layout->addWidget(SettingsFields::serverAddress(settings, this));

    auto *disclosure = new QToolButton(this);
    disclosure->setText(L10n::string(QStringLiteral("Le serveur demande un identifiant")));
    disclosure->setAccessibleName(disclosure->text());
    disclosure->setCheckable(true);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setAutoRaise(true);
    disclosure->setFont(FormParts::scaledFont(disclosure->font(), 0.9));
    layout->addWidget(disclosure);
    auto *credentials = new QWidget(this);
    auto *credentialsLayout = new QVBoxLayout(credentials);
    credentialsLayout->setContentsMargins(16, 8, 0, 0);
    credentialsLayout->addWidget(SettingsFields::userName(settings, credentials));
    m_password = SettingsFields::password(credentials);
    credentialsLayout->addWidget(m_password);
    // Matches the unchecked button and its right arrow; from here on the toggled handler below
    // changes arrow and visibility together.
    credentials->setVisible(false);
    layout->addWidget(credentials);
    connect(disclosure, &QToolButton::toggled, this, [disclosure, credentials](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        credentials->setVisible(open);
    });

    const auto busy = SettingsFields::busyButton(L10n::string(QStringLiteral("Tester la connexion")), this);
    m_test = busy.button;
    m_spinner = busy.spinner;
    // Inside a dialog, the default button also answers Return pressed in the fields.
    m_test->setDefault(true);
    m_test->setMinimumWidth(260);
    layout->addWidget(m_test, 0, Qt::AlignLeft);
    connect(m_test, &QPushButton::clicked, this, &WelcomeCalibrePage::testConnection);

    m_connected = new QWidget(this);
    auto *connectedLayout = new QVBoxLayout(m_connected);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(6);
    connectedLayout->addWidget(
        FormParts::iconTextRow(FormParts::icon(this, "emblem-ok-symbolic", QStyle::SP_DialogApplyButton),
            L10n::string(QStringLiteral("Prêt")), L10n::string(QStringLiteral("Connecté")), FormParts::green,
            m_connected));
    m_capabilityText = FormParts::noteLabel(QString(), m_connected);
    connectedLayout->addWidget(m_capabilityText);
    layout->addWidget(m_connected);
    m_failed = FormParts::iconTextRow(FormParts::icon(this, "dialog-warning", QStyle::SP_MessageBoxWarning),
        L10n::string(QStringLiteral("Attention")), QString(), FormParts::orange, this);
    // The row's label is found by its object name, so this depends on iconTextRow() naming it
    // "text". showStatus() writes through this pointer and needs it set.
    m_statusText = m_failed->findChild<QLabel *>(QStringLiteral("text"));
    layout->addWidget(m_failed);
    layout->addStretch(1);

    connect(connection, &ConnectionStore::statusChanged, this, &WelcomeCalibrePage::showStatus);
    connect(connection, &ConnectionStore::capabilitiesChanged, this, &WelcomeCalibrePage::showStatus);
    // needsConnection() is asked again when the address changes, so the button follows edits as
    // well as the store's own signals.
    connect(settings, &AppSettings::serverURLTextChanged, this, &WelcomeCalibrePage::showStatus);
    // A typed password belongs to one account; another account starts empty.
    connect(settings, &AppSettings::usernameChanged, m_password, &QLineEdit::clear);
    connect(settings, &AppSettings::serverURLTextChanged, m_password, &QLineEdit::clear);
    showStatus();
}

void WelcomeCalibrePage::testConnection()
{
    // The field is never filled from the keychain, so an empty field means
    // "nothing typed": the stored password stays.
    if (!m_password->text().isEmpty())
        m_settings->setPassword(m_password->text());
    // Comes after the password is stored, so that the attempt can use it.
    m_connection->connect();
}

void WelcomeCalibrePage::showStatus()
{
    using Kind = ConnectionStore::Status::Kind;
    const ConnectionStore::Status status = m_connection->status();
    m_test->setEnabled(m_connection->needsConnection());
    // A single kind drives all three, so at most one of the busy indicator, the connected block
    // and the failure row shows: with failed, the first two are hidden. Any other kind hides all
    // three.
    m_spinner->setVisible(status.kind == Kind::connecting);
    m_connected->setVisible(status.kind == Kind::connected);
    m_failed->setVisible(status.kind == Kind::failed);
    if (status.kind == Kind::failed) {
        // The message is taken over only on failure; the old text may stay in the hidden row until
        // the next one.
        m_statusText->setText(status.message);
        m_failed->setAccessibleName(status.message);
    }
    // Set whatever the status, since the label sits in the connected block and is only seen with
    // it.
    m_capabilityText->setText(m_connection->capabilities().summary());
}
