/*
 * Decides between text beside icon and icon alone from the width the button is given. Every figure
 * comes from sizeFor: the size hints tell the layout what to reserve, and fitStyle compares the
 * width received with the same measure. The style follows the width, not the other way round, so
 * setLabelWanted only changes the hint and the next resize does the rest.
 */
#include "LirabelUI/core/widgets/CompactToolButton.h"

#include <QAction>
#include <QActionEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionToolButton>

CompactToolButton::CompactToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tool button keeps its size; this one may give up its text's width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The result must not depend on the style now in use: a button reduced to its icon would otherwise
// stop asking for its label's room and never get it back.
QSize CompactToolButton::sizeFor(Qt::ToolButtonStyle buttonStyle) const
{
    // As QToolButton measures itself, for either style, without switching to it.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Set after initStyleOption, which fills in the button's present style.
    option.toolButtonStyle = buttonStyle;
    QSize contents = iconSize();
    if (buttonStyle == Qt::ToolButtonTextBesideIcon && !text().isEmpty()) {
        const QFontMetrics metrics = fontMetrics();
        QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
        // Two spaces of margin and a gap of 4: a 16 pixel icon, 60 pixels of text and 4 pixel
        // spaces give 16 + 4 + 60 + 8 = 88, before the style adds its frame.
        textSize.rwidth() += metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
        contents
            = QSize(contents.width() + 4 + textSize.width(), std::max(contents.height(), textSize.height()));
    }
    if (option.features & QStyleOptionToolButton::MenuButtonPopup)
        contents.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, contents, this);
}

int CompactToolButton::labelCost() const
{
    if (icon().isNull())
        return 0;
    return sizeFor(Qt::ToolButtonTextBesideIcon).width() - sizeFor(Qt::ToolButtonIconOnly).width();
}

void CompactToolButton::setLabelWanted(bool wanted)
{
    if (wanted == m_labelWanted)
        return;
    m_labelWanted = wanted;
    updateGeometry();
}

QSize CompactToolButton::sizeHint() const
{
    if (icon().isNull())
        return QToolButton::sizeHint();
    const QSize whole = sizeFor(Qt::ToolButtonTextBesideIcon);
    // The height stays that of the labelled button, so a row keeps its height when labels go.
    return m_labelWanted ? whole : QSize(sizeFor(Qt::ToolButtonIconOnly).width(), whole.height());
}

QSize CompactToolButton::minimumSizeHint() const
{
    if (icon().isNull())
        return QToolButton::minimumSizeHint();
    return QSize(sizeFor(Qt::ToolButtonIconOnly).width(), sizeHint().height());
}

void CompactToolButton::fitStyle()
{
    // Measured against the full size, not sizeHint: a button told not to want its label still
    // shows it when given the room.
    const bool roomy = icon().isNull() || width() >= sizeFor(Qt::ToolButtonTextBesideIcon).width();
    const Qt::ToolButtonStyle wanted = roomy ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    if (toolButtonStyle() != wanted) {
        setToolButtonStyle(wanted);
        // The text, hidden, is still there on hovering (an action brings its own tooltip).
        if (!defaultAction())
            setToolTip(roomy ? QString() : text());
    }
}

void CompactToolButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    fitStyle();
}

void CompactToolButton::actionEvent(QActionEvent *event)
{
    // The base class goes first, as it copies the changed action's text and icon, which fitStyle
    // then measures.
    QToolButton::actionEvent(event);
    fitStyle();
}
