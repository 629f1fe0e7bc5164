/*
 * Builds a placeholder whole in its constructor, three centred labels in one column, and keeps no
 * pointer to them, so other text or another icon takes a new view.
 */
#include "LirabelUI/translation/widgets/EmptyStateView.h"

#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

EmptyStateView::EmptyStateView(
    const QIcon &icon, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // This stretch and the last one take equal shares of the spare height, which holds the labels
    // in the vertical middle.
    layout->addStretch();
    auto *image = new QLabel(this);
    image->setPixmap(icon.pixmap(48, 48));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    QLabel *heading = CoreWidgets::plainLabel(QString(), this, QStringLiteral("emptyTitle"));
    heading->setText(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(TranslationWidgetKit::font(font(), 1.3, QFont::DemiBold));
    layout->addWidget(heading);
    QLabel *detail = CoreWidgets::plainLabel(QString(), this, QStringLiteral("emptyDescription"));
    detail->setText(description);
    detail->setAlignment(Qt::AlignCenter);
    detail->setFont(TranslationWidgetKit::font(font(), 0.9));
    TranslationWidgetKit::makeSecondary(detail);
    layout->addWidget(detail);
    layout->addStretch();
    // Named as a whole, the view gives a screen reader its message without a visit to the labels.
    setAccessibleName(title);
    setAccessibleDescription(description);
}
