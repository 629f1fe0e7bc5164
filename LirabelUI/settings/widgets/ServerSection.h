#pragma once

#include <QWidget>

class AppSettings;
class ConnectionStore;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The server address, the credentials and "Se connecter" of the settings
// form. The password is typed here and stored only when connecting.
class ServerSection : public QWidget
{
    Q_OBJECT

public:
    ServerSection(AppSettings *settings, ConnectionStore *connection, QWidget *parent = nullptr);

    // Fills the password field from the keychain (or this run's memory).
    void loadPassword();
    // Stores the typed password through the settings, then starts an attempt.
    void connectToServer();

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *connectButton() const { return m_connect; }

private:
    void showStatus();
    void showKeychainFailure();

    AppSettings *m_settings;
    ConnectionStore *m_connection;
    QLineEdit *m_password;
    QWidget *m_keychainRow = nullptr;
    QPushButton *m_connect;
    QProgressBar *m_spinner;
};
