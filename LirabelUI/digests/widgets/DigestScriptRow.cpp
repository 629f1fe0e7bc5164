/*
 * Builds one list row for a stored digest and turns clicks into two signals. The constructor lays
 * out the text lines on the left and two buttons on the right. Each signal carries the row's own
 * script copy, so a receiver needs no lookup. The row neither plays nor deletes anything itself;
 * its owner connects the signals and acts.
 */
#include "LirabelUI/digests/widgets/DigestScriptRow.h"

#include "LanguageModel/Money.h"
#include "LirabelLocalization/L10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The scale multiplies the inherited point size, so a 10 pt font at 0.85 gives 8.5 pt.
QLabel *line(const QString &text, double scale, QPalette::ColorRole role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setForegroundRole(role);
    return label;
}

} // namespace

DigestScriptRow::DigestScriptRow(const DigestScript &script, const QString &details, QWidget *parent)
    : QWidget(parent)
    , m_script(script)
{
    setCursor(Qt::PointingHandCursor);
    const QString heading = title(script.plan.format);
    setAccessibleName(heading + QStringLiteral(", ") + details);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    text->addWidget(line(heading, 1.0, QPalette::WindowText, this));
    text->addWidget(line(details, 0.85, QPalette::PlaceholderText, this));
    // The test is on the optional, not on the amount: a cost of zero still gets its line, and only
    // an absent cost leaves it out.
    if (script.cost)
        text->addWidget(
            line(LanguageModel::formatUSD(*script.cost, 3), 0.8, QPalette::PlaceholderText, this));
    layout->addLayout(text, 1);

    auto *listen = new QToolButton(this);
    listen->setIcon(QIcon::fromTheme(
        QStringLiteral("media-playback-start"), style()->standardIcon(QStyle::SP_MediaPlay)));
    listen->setText(L10n::string(QStringLiteral("Écouter")));
    listen->setToolTip(listen->text());
    listen->setAccessibleName(listen->text());
    connect(listen, &QToolButton::clicked, this, [this] { emit listenRequested(m_script); });
    layout->addWidget(listen);

    auto *remove = new QToolButton(this);
    remove->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-delete"), style()->standardIcon(QStyle::SP_TrashIcon)));
    remove->setText(L10n::string(QStringLiteral("Supprimer")));
    remove->setToolTip(remove->text());
    remove->setAccessibleName(remove->text());
    connect(remove, &QToolButton::clicked, this, [this] { emit deleteRequested(m_script); });
    layout->addWidget(remove);
}

// The buttons handle their own clicks, so pressing delete does not also open the digest. Releasing
// outside the row cancels.
void DigestScriptRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole row opens the digest, like a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit listenRequested(m_script);
    // This still uses the row after the signal, so a directly connected slot must not delete it.
    QWidget::mouseReleaseEvent(event);
}
