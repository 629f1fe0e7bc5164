#pragma once

#include <QMenu>

class QActionGroup;

// "Traduire vers": the 24 reading languages, each named in the interface
// language and in its own, the current one checked.
class LanguageMenu : public QMenu
{
    Q_OBJECT
public:
    explicit LanguageMenu(QWidget *parent = nullptr);

    // Checks the language shown as current (nothing picked).
    void setCurrentLanguage(const QString &code);

signals:
    // The user picked a language.
    void languagePicked(const QString &code);

private:
    QActionGroup *m_group;
};
