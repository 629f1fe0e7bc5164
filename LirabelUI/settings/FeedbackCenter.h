#pragma once

#include "LirabelUI/settings/Feedback.h"

#include <QObject>

#include <optional>

// The one request to show the feedback sheet: the Help menu and the review
// prompt set a kind, the main window shows the sheet while one is set and
// clears it when the sheet closes. Lives on the GUI thread.
class FeedbackCenter : public QObject
{
    Q_OBJECT

public:
    explicit FeedbackCenter(QObject *parent = nullptr);

    // The instance every entry point shares, made on first use.
    static FeedbackCenter &shared();
    // Sets the shared centre's kind.
    static void present(Feedback::Kind kind);

    std::optional<Feedback::Kind> kind() const { return m_kind; }
    // Notifies only when the kind changes.
    void setKind(std::optional<Feedback::Kind> kind);

signals:
    void kindChanged();

private:
    std::optional<Feedback::Kind> m_kind;
};
