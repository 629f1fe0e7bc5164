#pragma once

#include <QToolButton>

class DrivingMode;
class QActionGroup;

// The car screen's listening-language menu: "VO" or the chosen language's
// code on a capsule; choosing hands the language to driving mode, which
// stores it. Follows the setting as it changes.
class DrivingLanguageMenu : public QToolButton
{
    Q_OBJECT
public:
    explicit DrivingLanguageMenu(DrivingMode *mode, QWidget *parent = nullptr);

    // The label, accessible value and checked option for the current setting.
    void refresh();

private:
    DrivingMode *m_mode;
    QActionGroup *m_options;
};
