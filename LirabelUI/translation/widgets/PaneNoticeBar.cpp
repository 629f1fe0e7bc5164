/*
 * Shows one message at a time, either as a failure with a retry button or as a plain notice. Both
 * ways in pass through present(), which restyles the same widgets for the case at hand and speaks
 * the message when it is news. The bar's own hidden state records whether there is a message:
 * clear() sets it, message() and present() read it.
 */
#include "LirabelUI/translation/widgets/PaneNoticeBar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Kit = TranslationWidgetKit;

PaneNoticeBar::PaneNoticeBar(QWidget *parent)
    : QFrame(parent)
    , m_icon(new QLabel(this))
    , m_message(CoreWidgets::plainLabel(QString(), this, QStringLiteral("noticeText")))
    , m_retry(new QPushButton(L10n::string(QStringLiteral("Réessayer la traduction")), this))
    , m_announcement(new SpokenAnnouncement(this))
{
    setObjectName(QStringLiteral("noticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    m_icon->setAlignment(Qt::AlignTop);
    m_message->setFont(Kit::font(font(), 0.9));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAccessibleName(m_retry->text());
    m_retry->setIcon(Kit::icon("view-refresh-symbolic", QStyle::SP_BrowserReload));
    connect(m_retry, &QPushButton::clicked, this, &PaneNoticeBar::retryRequested);

    // The message on its own line beside its icon, the retry under it on the
    // trailing side: a narrow pane keeps the text readable.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_icon);
    line->addWidget(m_message, 1);
    layout->addLayout(line);
    layout->addWidget(m_retry, 0, Qt::AlignRight);
    // Hidden by an explicit call, the bar stays hidden when its parent is shown, until present()
    // calls show().
    hide();
}

void PaneNoticeBar::showFailure(const QString &message)
{
    present(message, true);
}

void PaneNoticeBar::showNotice(const QString &message)
{
    present(message, false);
}

void PaneNoticeBar::clear()
{
    m_message->clear();
    hide();
}

QString PaneNoticeBar::message() const
{
    // isHidden() tells whether the bar itself was hidden, so a message counts even while the
    // window around it is not on screen.
    return isHidden() ? QString() : m_message->text();
}

void PaneNoticeBar::present(const QString &message, bool failure)
{
    if (message.isEmpty()) {
        clear();
        return;
    }
    // Worked out before the widgets change, as it compares with what they still show. The same
    // failure given twice in a row is spoken once: the second time the bar is up, the text matches
    // and the retry button is there. After clear() it is news again.
    const bool news = isHidden() || message != m_message->text() || failure != m_retry->isVisibleTo(this);
    m_icon->setPixmap(failure
            ? Kit::tinted(
                Kit::icon("dialog-warning-symbolic", QStyle::SP_MessageBoxWarning), Kit::warningColor(), 16)
            : Kit::tinted(Kit::icon("dialog-information-symbolic", QStyle::SP_MessageBoxInformation),
                Kit::secondaryColor(this), 16));
    m_icon->setAccessibleName(
        failure ? L10n::string(QStringLiteral("Attention")) : L10n::string(QStringLiteral("Information")));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, failure ? Kit::warningColor() : Kit::secondaryColor(this));
    m_message->setPalette(palette);
    m_message->setText(message);
    m_message->setAccessibleName(message);
    m_retry->setVisible(failure);
    show();
    // Said once as it comes, not again each time the pane lays itself out.
    if (news)
        m_announcement->announce(message);
}
