/*
 * Lets the user write a message, shows the diagnostics that go with it, and turns both into a
 * mailto address for the opener. Sending has two ways to fail, no address could be built or the
 * opener refused it, and both lead to the same alert, which offers to copy the feedback address.
 * The sheet is accepted after a successful hand-over or after that copy. In the other cases it
 * stays open with its text, so the user can try again. The send button follows the message text
 * throughout.
 */
#include "LirabelUI/settings/widgets/FeedbackView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FeedbackView::FeedbackView(
    Feedback::Kind kind, const QString &diagnostics, std::shared_ptr<UrlOpener> opener, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_opener(std::move(opener))
{
    setWindowTitle(L10n::string(QStringLiteral("Nous écrire")));
    setWindowModality(Qt::WindowModal);
    setFixedSize(520, 620);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(18);
    m_kinds = new QButtonGroup(this);
    for (const Feedback::Kind each : Feedback::allKinds()) {
        // One kind is chosen among three: radio buttons, which a screen reader says as such.
        auto *segment = new QRadioButton(Feedback::title(each), this);
        segment->setChecked(each == kind);
        segment->setAccessibleName(Feedback::title(each));
        // The button's id is the kind's integer value. The click handler casts it back to a kind,
        // and setKind uses it to find the button.
        m_kinds->addButton(segment, int(each));
        kinds->addWidget(segment);
    }
    // idClicked comes from clicks only, so the setChecked call in setKind does not lead back here.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { setKind(Feedback::Kind(id)); });
    kinds->addStretch(1);
    layout->addLayout(kinds);

    m_message = new QPlainTextEdit(this);
    m_message->setMinimumHeight(160);
    m_message->setAccessibleName(L10n::string(QStringLiteral("Message")));
    // Tab moves on to the next field instead of typing a tab, so the keyboard can leave the
    // editor.
    m_message->setTabChangesFocus(true);
    layout->addWidget(m_message, 1);
    m_hint = FormParts::noteLabel(Feedback::hint(kind), this);
    layout->addWidget(m_hint);

    QLabel *attached = FormParts::plainLabel(L10n::string(QStringLiteral("Informations jointes")), this);
    attached->setFont(FormParts::scaledFont(attached->font(), 0.9, QFont::DemiBold));
    layout->addWidget(attached);
    m_diagnostics = new QPlainTextEdit(diagnostics, this);
    m_diagnostics->setMinimumHeight(90);
    m_diagnostics->setMaximumHeight(120);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size is 85% of the dialog's font but at least 7 points: 10 points give 8.5, while 8
    // would give 6.8 and becomes 7. A font sized in pixels reports -1 and also ends at 7.
    mono.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.85));
    m_diagnostics->setFont(mono);
    m_diagnostics->setTabChangesFocus(true);
    m_diagnostics->setAccessibleName(L10n::string(QStringLiteral("Informations jointes")));
    layout->addWidget(m_diagnostics);
    layout->addWidget(FormParts::noteLabel(
        L10n::string(
            QStringLiteral("Ces lignes partent dans le corps du message. Tu peux les modifier ou les effacer "
                           "avant l'envoi.")),
        this));
    layout->addWidget(FormParts::iconTextRow(FormParts::icon(this, "security-high", QStyle::SP_VistaShield),
        L10n::string(QStringLiteral("Confidentialité")),
        L10n::string(
            QStringLiteral("Aucune donnée n'est transmise par l'application. Le message part depuis ton "
                           "compte, avec ce que tu y laisses.")),
        palette().color(QPalette::PlaceholderText), this));

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(FormParts::icon(this, "window-close", QStyle::SP_DialogCancelButton),
        L10n::string(QStringLiteral("Annuler")), this);
    cancel->setAccessibleName(L10n::string(QStringLiteral("Annuler")));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_send = new QPushButton(FormParts::icon(this, "mail-send", QStyle::SP_ArrowRight),
        L10n::string(QStringLiteral("Envoyer")), this);
    m_send->setAccessibleName(L10n::string(QStringLiteral("Envoyer")));
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, &FeedbackView::send);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);

    connect(m_message, &QPlainTextEdit::textChanged, this, &FeedbackView::updateSendButton);
    // The message is empty at this point, so the button starts disabled.
    updateSendButton();
    m_message->setFocus();
}

// Serves both a click on a radio button and a call from other code; in the second case the
// matching button still has to be checked here.
void FeedbackView::setKind(Feedback::Kind kind)
{
    m_kind = kind;
    if (QAbstractButton *segment = m_kinds->button(int(kind)))
        segment->setChecked(true);
    m_hint->setText(Feedback::hint(kind));
}

void FeedbackView::updateSendButton()
{
    // A message of spaces and line breaks counts as empty.
    m_send->setEnabled(!m_message->toPlainText().trimmed().isEmpty());
}

void FeedbackView::send()
{
    // send is public and can be called without the button, so the button's condition is checked
    // again.
    if (m_message->toPlainText().trimmed().isEmpty())
        return;
    const auto url = Feedback::mailtoURL(Feedback::address(), Feedback::subject(m_kind),
        Feedback::mailBody(m_message->toPlainText(), m_diagnostics->toPlainText()));
    if (!url) {
        showFallback();
        return;
    }
    // The sheet closes only once a mail program has taken the message.
    m_send->setEnabled(false);
    m_opener->openAsync(*url, this, [this](bool accepted) {
        // The state is worked out from the text instead of simply being enabled, because the
        // message may have been emptied while the opener was at work.
        updateSendButton();
        if (accepted)
            accept();
        else
            showFallback();
    });
}

void FeedbackView::showFallback()
{
    // One alert at a time: a second failure while it is open adds nothing.
    if (m_fallback)
        return;
    m_fallback = FormParts::alert(L10n::string(QStringLiteral("Aucune application Mail")),
        L10n::string(QStringLiteral("Écris-nous à %1$@."), Feedback::address()), this);
    QPushButton *copy
        = m_fallback->addButton(L10n::string(QStringLiteral("Copier l'adresse")), QMessageBox::AcceptRole);
    m_fallback->addButton(L10n::string(QStringLiteral("Annuler")), QMessageBox::RejectRole);
    connect(m_fallback, &QMessageBox::finished, this, [this, copy] {
        // The clicked button must be read before the pointer is cleared on the next line. The box
        // deletes itself on close and m_fallback is a plain pointer, so it has to be reset by
        // hand; otherwise fallbackAlert would return a dead box and no later alert could open.
        const bool copied = m_fallback->clickedButton() == copy;
        m_fallback = nullptr;
        if (!copied)
            return;
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(Feedback::address());
        // Copying the address ends the sheet, while cancelling the alert returns to it with the
        // message intact.
        accept();
    });
    m_fallback->open();
}
