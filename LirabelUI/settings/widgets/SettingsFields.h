#pragma once

#include <QString>

class AppSettings;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The server fields that both the settings form and the welcome show, bound
// to the settings the same way in both places.
namespace SettingsFields {

// The server address, written to the settings as it is typed.
QLineEdit *serverAddress(AppSettings *settings, QWidget *parent);
// The user name, written to the settings as it is typed.
QLineEdit *userName(AppSettings *settings, QWidget *parent);
// A password field that stores nothing by itself.
QLineEdit *password(QWidget *parent);

// A button whose text sits at the leading edge and whose busy indicator,
// hidden at first, sits at the trailing edge.
struct BusyButton {
    QPushButton *button;
    QProgressBar *spinner;
};
BusyButton busyButton(const QString &text, QWidget *parent);

} // namespace SettingsFields
