/*
 * Lays out a sheet's top bar in one horizontal layout: close button, title between two stretches,
 * then whatever setTrailingWidget() appends. The close button closes nothing itself; it raises
 * closeRequested and leaves the rest to the sheet. menuButton() makes a button for that trailing
 * place, but the caller gives it a menu and puts it in.
 */
#include "LirabelUI/translation/widgets/SheetHeader.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"
#include "LirabelUI/core/widgets/PaletteIcon.h"
#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

SheetHeader::SheetHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    m_layout->setContentsMargins(12, 8, 12, 8);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(L10n::string(QStringLiteral("Fermer")));
    // The symbol in the palette's text colour: the style's own is black on a dark palette too.
    close->setIcon(PaletteIcon::following(
        TranslationWidgetKit::icon("window-close-symbolic", QStyle::SP_DialogCloseButton)));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    close->setAccessibleName(close->text());
    connect(close, &QToolButton::clicked, this, &SheetHeader::closeRequested);
    m_layout->addWidget(close);
    // With equal stretches on both sides, the title is centred in the room the two ends leave, not
    // in the whole bar.
    m_layout->addStretch(1);
    auto *heading = new QLabel(title, this);
    // Without this, a title that looks like markup would be rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(TranslationWidgetKit::font(font(), 1.05, QFont::DemiBold));
    m_layout->addWidget(heading);
    m_layout->addStretch(1);
}

void SheetHeader::setTrailingWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
}

QToolButton *SheetHeader::menuButton(const QString &objectName, const QIcon &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    // Its menu comes from the caller.
    AccessibleMenuButton::expose(button);
    return button;
}
