/*
 * Builds a small dialog with two answers and a checkbox, and reports the outcome through signals
 * alone. Both buttons go through one shared handler that emits the button's signal, then muted()
 * if the box is ticked, then closes. Both close with the accepted result, so a caller has to
 * listen to the signals to tell them apart.
 */
#include "LirabelUI/settings/widgets/ReviewPromptView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ReviewPromptView::ReviewPromptView(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(L10n::string(QStringLiteral("Un mot sur Lirabel ?")));
    // Blocks only the parent window and its ancestors, not the application's other windows.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 32, 24, 24);
    layout->setSpacing(18);

    auto *badge = new QLabel(this);
    badge->setFixedSize(60, 60);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(
        FormParts::icon(this, "accessories-dictionary", QStyle::SP_FileDialogInfoView).pixmap(32, 32));
    badge->setStyleSheet(QStringLiteral("background: palette(highlight); border-radius: 14px;"));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *title = FormParts::plainLabel(L10n::string(QStringLiteral("Un mot sur Lirabel ?")), this);
    title->setFont(FormParts::scaledFont(title->font(), 1.25, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    QLabel *message = FormParts::noteLabel(
        L10n::string(QStringLiteral(
            "Tu lis avec l'app depuis un moment. Dis-nous ce qui cloche ou ce qui te manque, ou "
            "laisse un avis sur l'App Store.")),
        this);
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message);

    m_write = new QPushButton(L10n::string(QStringLiteral("Nous écrire")), this);
    m_write->setAccessibleName(m_write->text());
    m_write->setMinimumHeight(34);
    // Return presses this button.
    m_write->setDefault(true);
    layout->addWidget(m_write);
    m_neverAgain = new QCheckBox(L10n::string(QStringLiteral("Ne plus me le demander")), this);
    m_neverAgain->setAccessibleName(m_neverAgain->text());
    layout->addWidget(m_neverAgain, 0, Qt::AlignHCenter);
    m_postpone = new QPushButton(L10n::string(QStringLiteral("Plus tard")), this);
    m_postpone->setAccessibleName(m_postpone->text());
    m_postpone->setFlat(true);
    layout->addWidget(m_postpone, 0, Qt::AlignHCenter);

    // The box is read before any signal goes out, so a slot cannot alter the answer. Ticked and
    // postponed, for example, gives postponed(), muted(), then accept(). Dismissing the dialog
    // with Escape bypasses this handler: none of the three signals is sent, even with the box
    // ticked.
    const auto answer = [this](void (ReviewPromptView::*signal)()) {
        const bool mute = m_neverAgain->isChecked();
        emit(this->*signal)();
        if (mute)
            emit muted();
        accept();
    };
    // Each connection stores a copy of answer, which is local to the constructor.
    connect(m_write, &QPushButton::clicked, this, [answer] { answer(&ReviewPromptView::writeRequested); });
    connect(m_postpone, &QPushButton::clicked, this, [answer] { answer(&ReviewPromptView::postponed); });
}
