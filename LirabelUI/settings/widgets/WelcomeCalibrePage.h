#pragma once

#include <QWidget>

class AppSettings;
class ConnectionStore;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The welcome's Calibre step: the address, optional credentials and
// "Tester la connexion", with the shared connection's status.
class WelcomeCalibrePage : public QWidget
{
    Q_OBJECT

public:
    WelcomeCalibrePage(AppSettings *settings, ConnectionStore *connection, QWidget *parent = nullptr);

    // Stores a typed password (an empty field leaves the keychain alone),
    // then starts an attempt.
    void testConnection();

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *testButton() const { return m_test; }
    QLabel *statusText() const { return m_statusText; }
    QLabel *capabilityText() const { return m_capabilityText; }

private:
    void showStatus();

    AppSettings *m_settings;
    ConnectionStore *m_connection;
    QLineEdit *m_password;
    QPushButton *m_test;
    QProgressBar *m_spinner;
    QWidget *m_connected;
    QLabel *m_capabilityText;
    QWidget *m_failed;
    QLabel *m_statusText;
};
