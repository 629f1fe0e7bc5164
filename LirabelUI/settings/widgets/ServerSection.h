#pragma once

#include <QWidget>

class AppSettings;
class ConnectionStore;
class QLabel;
class QLineEdit;
class QProgressBar;
class SecretField;
class QPushButton;

// The server address, the credentials and "Se connecter" of the settings
// form. The password is typed here and stored when connecting, or when the
// form closes with a password the user changed.
class ServerSection : public QWidget
{
    Q_OBJECT

public:
    ServerSection(AppSettings *settings, ConnectionStore *connection, QWidget *parent = nullptr);

    // Fills the password field from the keychain (or this run's memory) as
    // soon as it is read, off the GUI thread.
    void loadPassword();
    // Stores the typed password through the settings, then starts an attempt.
    void connectToServer();
    // Stores the password when the user changed it: the form is closing.
    void keepTypedPassword();

    QLineEdit *passwordField() const { return m_password; }
    SecretField *passwordSecret() const { return m_secret; }
    QPushButton *connectButton() const { return m_connect; }

private:
    void showStatus();
    void showKeychainFailure();

    AppSettings *m_settings;
    ConnectionStore *m_connection;
    QLineEdit *m_password;
    SecretField *m_secret;
    QWidget *m_keychainRow = nullptr;
    QPushButton *m_connect;
    QProgressBar *m_spinner;
};
