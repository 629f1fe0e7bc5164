/*
 * Builds a bar of one message and two buttons once, then reuses it: present() replaces the texts
 * and the callback and shows the bar. Both buttons hide it, and the back button then runs the
 * stored callback.
 */
#include "LirabelUI/core/widgets/ResumedElsewhereBar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/PlainLabel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

ResumedElsewhereBar::ResumedElsewhereBar(QWidget *parent)
    : QFrame(parent)
    , m_message(CoreWidgets::plainLabel(QString(), this, QStringLiteral("resumedElsewhereMessage")))
    , m_back(new QPushButton(this))
    , m_close(new QPushButton(
          QIcon::fromTheme(QStringLiteral("window-close")), L10n::string(QStringLiteral("Fermer")), this))
{
    setObjectName(QStringLiteral("resumedElsewhereBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    setAccessibleName(L10n::string(QStringLiteral("Position reprise d'un autre appareil")));
    m_back->setObjectName(QStringLiteral("resumedElsewhereBack"));
    m_close->setObjectName(QStringLiteral("resumedElsewhereClose"));
    m_close->setAccessibleName(L10n::string(QStringLiteral("Fermer ce message")));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_back);
    layout->addWidget(m_close);
    // Hidden first, so the bar is already gone while the callback runs. An empty callback is
    // skipped, since calling an empty std::function throws.
    connect(m_back, &QPushButton::clicked, this, [this] {
        hide();
        if (m_goBack)
            m_goBack();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    // An explicit hide keeps the bar from appearing along with its parent when that is shown.
    hide();
}

void ResumedElsewhereBar::present(
    const QString &message, const QString &backText, std::function<void()> goBack)
{
    m_message->setText(message);
    m_message->setAccessibleName(message);
    m_back->setText(backText);
    m_back->setAccessibleName(backText);
    m_back->setVisible(!backText.isEmpty());
    // Replaces the callback of an earlier message, so the button acts for the text now displayed.
    m_goBack = std::move(goBack);
    show();
}

QString ResumedElsewhereBar::message() const
{
    return m_message->text();
}
