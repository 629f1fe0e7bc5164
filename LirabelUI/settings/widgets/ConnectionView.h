#pragma once

#include "LirabelUI/settings/Feedback.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppSettings;
class ConnectionStore;
class HelpSection;
class LLMSection;
class QComboBox;
class QVBoxLayout;
class ServerSection;
class UrlOpener;

namespace LanguageModel {
class UsageMeter;
}

// The settings form "Réglages": languages, listening, the Calibre server and
// its credentials, what the connected server can do, the language model,
// the server library, feedback and the version, in one scrolling column.
// Every control writes through at once; the two secrets are stored by
// "Se connecter" and by Return in the key field, and what the user typed in
// either is stored when the form closes, however it closes.
class ConnectionView : public QWidget
{
    Q_OBJECT

public:
    // Without a usage meter the spending rows are left out.
    ConnectionView(AppSettings *settings, ConnectionStore *connection, LanguageModel::UsageMeter *usage,
        std::shared_ptr<UrlOpener> opener, QWidget *parent = nullptr);
    ~ConnectionView() override;

    // Fills the password and key fields from the keychain, off the GUI thread.
    void loadSecrets();
    // Stores the secrets the user typed and did not submit.
    void keepTypedSecrets();
    // Opens the feedback sheet for that kind.
    void showFeedback(Feedback::Kind kind);

    ServerSection *serverSection() const { return m_server; }
    LLMSection *llmSection() const { return m_llm; }
    FeedbackView *feedbackSheet() const { return m_feedback; }

signals:
    // "Voix de narration" was pressed.
    void voiceSettingsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *languagesSection();
    QWidget *listeningSection();
    void showStatus();
    void showCapabilities();
    void showLibraries();

    AppSettings *m_settings;
    ConnectionStore *m_connection;
    std::shared_ptr<UrlOpener> m_opener;
    ServerSection *m_server;
    QWidget *m_failedRow;
    QWidget *m_connectedGroup;
    QVBoxLayout *m_capabilityRows;
    LLMSection *m_llm;
    QWidget *m_librarySection;
    QComboBox *m_libraryPicker;
    HelpSection *m_help;
    QPointer<FeedbackView> m_feedback;
};
