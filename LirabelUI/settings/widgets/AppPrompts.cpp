/*
 * Turns the state of three shared objects into dialogs over one window. Each source's change
 * signal leads to a show method that reads the current state again and opens a dialog if none is
 * up. When a dialog ends, the answer goes back to its source: the kind is cleared, the offer
 * dismissed, the review postponed or muted. The dialogs delete themselves on close, and the
 * QPointer members then become null, which lets a later change open a new one.
 */
#include "LirabelUI/settings/widgets/AppPrompts.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/settings/FeedbackCenter.h"
#include "LirabelUI/settings/ReviewPrompter.h"
#include "LirabelUI/settings/UpdateChecker.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/FormParts.h"
#include "LirabelUI/settings/widgets/ReviewPromptView.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

AppPrompts::AppPrompts(QWidget *window, AppSettings *settings, FeedbackCenter *feedback,
    UpdateChecker *updates, ReviewPrompter *review, std::shared_ptr<UrlOpener> opener, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_settings(settings)
    , m_feedback(feedback)
    , m_updates(updates)
    , m_review(review)
    , m_opener(std::move(opener))
{
    connect(feedback, &FeedbackCenter::kindChanged, this, &AppPrompts::showFeedback);
    connect(updates, &UpdateChecker::availableChanged, this, &AppPrompts::showUpdate);
    connect(review, &ReviewPrompter::isPresentedChanged, this, &AppPrompts::showReview);
    // A state set before this object existed sent no signal to it, so each source is read once by
    // hand, after the connections are made.
    showFeedback();
    showUpdate();
    showReview();
}

void AppPrompts::showFeedback()
{
    const auto kind = m_feedback->kind();
    // A kind that changes while a sheet is open leaves that sheet, and what was typed in it,
    // alone.
    if (!kind || m_feedbackSheet)
        return;
    m_feedbackSheet = new FeedbackView(*kind, Feedback::diagnostics(m_settings), m_opener, m_window);
    m_feedbackSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_feedbackSheet, &QDialog::finished, this, [this] { m_feedback->setKind(std::nullopt); });
    m_feedbackSheet->open();
}

void AppPrompts::showUpdate()
{
    const auto offer = m_updates->available();
    if (!offer || m_updateAlert)
        return;
    m_updateAlert = FormParts::alert(L10n::string(QStringLiteral("Mise à jour disponible")),
        L10n::string(QStringLiteral("La version %1$@ de Lirabel est disponible."), offer->version), m_window);
    m_updateAlert->addButton(L10n::string(QStringLiteral("Plus tard")), QMessageBox::RejectRole);
    QPushButton *update
        = m_updateAlert->addButton(L10n::string(QStringLiteral("Mettre à jour")), QMessageBox::AcceptRole);
    m_updateAlert->setDefaultButton(update);
    // Copied into the handler, because the local offer is gone by the time the user answers.
    const QUrl storeURL = offer->storeURL;
    connect(m_updateAlert, &QMessageBox::finished, this, [this, update, storeURL] {
        // The offer only ever opens an https page; nothing is downloaded.
        if (m_updateAlert->clickedButton() == update && UpdateChecker::isOpenableStoreURL(storeURL))
            m_opener->open(storeURL);
        // Runs for both answers: an offer counts as handled once the alert has closed.
        m_updates->dismiss();
    });
    m_updateAlert->open();
}

void AppPrompts::showReview()
{
    if (!m_review->isPresented()) {
        if (m_reviewPrompt)
            m_reviewPrompt->close();
        return;
    }
    if (m_reviewPrompt)
        return;
    m_reviewPrompt = new ReviewPromptView(m_window);
    m_reviewPrompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_reviewPrompt, &ReviewPromptView::writeRequested, this, [this] {
        m_review->postpone();
        // With this as the context, the call is dropped if the prompts are destroyed before the
        // delay ends.
        QTimer::singleShot(writeDelayMs, this, [] { FeedbackCenter::present(Feedback::Kind::suggestion); });
    });
    connect(m_reviewPrompt, &ReviewPromptView::postponed, m_review, &ReviewPrompter::postpone);
    connect(m_reviewPrompt, &ReviewPromptView::muted, m_review, &ReviewPrompter::mute);
    // Closed without a button: the toggle is ignored.
    connect(m_reviewPrompt, &QDialog::finished, m_review, &ReviewPrompter::postpone);
    m_reviewPrompt->open();
}
