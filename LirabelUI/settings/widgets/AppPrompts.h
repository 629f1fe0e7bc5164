#pragma once

#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/ReviewPromptView.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <memory>

class AppSettings;
class FeedbackCenter;
class QWidget;
class ReviewPrompter;
class UpdateChecker;
class UrlOpener;

// What the main window shows when the application speaks to its user: the
// feedback sheet while the shared centre holds a kind, the update alert
// while an update is offered, and the review prompt while the prompter asks.
class AppPrompts : public QObject
{
    Q_OBJECT

public:
    // Delay between closing the review prompt with "Nous écrire" and the
    // feedback sheet, so the two sheets do not collide.
    static constexpr int writeDelayMs = 350;

    // window parents the sheets; the objects must outlive the prompts.
    AppPrompts(QWidget *window, AppSettings *settings, FeedbackCenter *feedback, UpdateChecker *updates,
        ReviewPrompter *review, std::shared_ptr<UrlOpener> opener, QObject *parent = nullptr);

    FeedbackView *feedbackSheet() const { return m_feedbackSheet; }
    QMessageBox *updateAlert() const { return m_updateAlert; }
    ReviewPromptView *reviewPrompt() const { return m_reviewPrompt; }

private:
    void showFeedback();
    void showUpdate();
    void showReview();

    QWidget *m_window;
    AppSettings *m_settings;
    FeedbackCenter *m_feedback;
    UpdateChecker *m_updates;
    ReviewPrompter *m_review;
    std::shared_ptr<UrlOpener> m_opener;
    QPointer<FeedbackView> m_feedbackSheet;
    QPointer<QMessageBox> m_updateAlert;
    QPointer<ReviewPromptView> m_reviewPrompt;
};
