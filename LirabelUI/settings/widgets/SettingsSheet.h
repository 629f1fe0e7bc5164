#pragma once

#include <QDialog>

#include <memory>

class AppSettings;
class ConnectionStore;
class ConnectionView;
class NarrationVoiceSettingsView;
class QStackedWidget;
class UrlOpener;

namespace LanguageModel {
class UsageMeter;
}

// The settings sheet: the form, and the voice settings pushed over it, with
// "Terminé" to close and "Revoir le tutoriel" to close and show the welcome.
class SettingsSheet : public QDialog
{
    Q_OBJECT

public:
    SettingsSheet(AppSettings *settings, ConnectionStore *connection, LanguageModel::UsageMeter *usage,
        std::shared_ptr<UrlOpener> opener, QWidget *parent = nullptr);

    ConnectionView *form() const { return m_form; }
    NarrationVoiceSettingsView *voices() const { return m_voices; }
    void showVoices();
    void showForm();

signals:
    // The user asked to see the welcome again; the sheet is closed already.
    void tutorialRequested();

private:
    ConnectionView *m_form;
    NarrationVoiceSettingsView *m_voices;
    QStackedWidget *m_stack;
    QWidget *m_voicePage;
};
