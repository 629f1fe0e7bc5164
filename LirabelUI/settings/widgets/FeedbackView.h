#pragma once

#include "LirabelUI/settings/Feedback.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class UrlOpener;

// The sheet "Nous écrire": the kind of message, the message, the editable
// diagnostics; "Envoyer" hands a prefilled mail to the user's mail program
// and, when none takes it, offers to copy the feedback address instead.
// Nothing is stored: a closed sheet loses the message.
class FeedbackView : public QDialog
{
    Q_OBJECT

public:
    FeedbackView(Feedback::Kind kind, const QString &diagnostics, std::shared_ptr<UrlOpener> opener,
        QWidget *parent = nullptr);

    Feedback::Kind kind() const { return m_kind; }
    void setKind(Feedback::Kind kind);
    QPlainTextEdit *messageEditor() const { return m_message; }
    QPlainTextEdit *diagnosticsEditor() const { return m_diagnostics; }
    QPushButton *sendButton() const { return m_send; }
    // The fallback alert while it is shown, else nullptr.
    QMessageBox *fallbackAlert() const { return m_fallback; }

    // Hands the mail to the opener; shows the fallback when it is refused.
    void send();

private:
    void showFallback();
    void updateSendButton();

    Feedback::Kind m_kind;
    std::shared_ptr<UrlOpener> m_opener;
    QButtonGroup *m_kinds;
    QPlainTextEdit *m_message;
    QLabel *m_hint;
    QPlainTextEdit *m_diagnostics;
    QPushButton *m_send;
    QMessageBox *m_fallback = nullptr;
};
