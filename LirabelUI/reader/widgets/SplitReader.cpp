/*
 * Places the primary pane, the divider and the secondary pane by hand, without a Qt layout. Each
 * setter stores its value and calls relayout, as does a resize, so the geometry is always computed
 * afresh from the stored state. A move of the divider comes back through dividerMoved, which
 * updates the fraction of the current arrangement, announces it and lays out again.
 */
#include "LirabelUI/reader/widgets/SplitReader.h"

#include "LirabelUI/reader/widgets/SplitDivider.h"

#include <cmath>

SplitReader::SplitReader(QWidget *primary, QWidget *parent)
    : QWidget(parent)
    , m_primary(primary)
    , m_divider(new SplitDivider(this))
{
    primary->setParent(this);
    m_divider->hide();
    connect(m_divider, &SplitDivider::fractionMoved, this, &SplitReader::dividerMoved);
    relayout();
}

void SplitReader::setSecondary(QWidget *secondary)
{
    // Without this, passing the current pane again would schedule it for deletion while it is
    // still in use.
    if (secondary == m_secondary)
        return;
    if (m_secondary)
        m_secondary->deleteLater();
    m_secondary = secondary;
    if (secondary)
        secondary->setParent(this);
    relayout();
}

void SplitReader::setShowsSecondary(bool shows)
{
    m_showsSecondary = shows;
    relayout();
}

void SplitReader::setPrefersSideBySide(bool prefers)
{
    m_prefersSideBySide = prefers;
    relayout();
}

void SplitReader::setFractions(double sideBySide, double stacked)
{
    m_sideBySide = sideBySide;
    m_stacked = stacked;
    relayout();
}

SplitGeometry SplitReader::currentGeometry() const
{
    return SplitGeometry::layout(std::nullopt, m_prefersSideBySide, m_showsSecondary && m_secondary, width(),
        height(), m_sideBySide, m_stacked);
}

void SplitReader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SplitReader::relayout()
{
    const SplitGeometry geometry = currentGeometry();
    // The pointer is tested as well as the flag, since the QPointer turns null if the pane is
    // destroyed elsewhere.
    const bool shows = m_showsSecondary && m_secondary;
    const int primary = int(std::round(geometry.primaryLength));
    const int divider = int(std::round(geometry.dividerLength));
    if (m_primary) {
        m_primary->setGeometry(
            geometry.isStacked ? QRect(0, 0, width(), primary) : QRect(0, 0, primary, height()));
        // Needed because setParent hides a widget; the secondary pane is shown again by setVisible
        // below for the same reason.
        m_primary->show();
    }
    m_divider->setVisible(shows);
    if (m_secondary)
        m_secondary->setVisible(shows);
    if (!shows)
        return;
    m_divider->setStacked(geometry.isStacked);
    m_divider->setAvailableLength(geometry.availableLength);
    m_divider->setFraction(geometry.isStacked ? m_stacked : m_sideBySide);
    if (geometry.isStacked) {
        m_divider->setGeometry(0, primary, width(), divider);
        // Takes what the rounded lengths leave, so the panes meet without a gap: height 900,
        // primary 599.6 rounded to 600 and divider 10 give 290. The lower bound of 0 covers a
        // widget too small for all three.
        m_secondary->setGeometry(0, primary + divider, width(), std::max(0, height() - primary - divider));
    } else {
        m_divider->setGeometry(primary, 0, divider, height());
        m_secondary->setGeometry(primary + divider, 0, std::max(0, width() - primary - divider), height());
    }
}

void SplitReader::dividerMoved(double fraction)
{
    if (currentGeometry().isStacked) {
        m_stacked = fraction;
        emit stackedFractionChanged(fraction);
    } else {
        m_sideBySide = fraction;
        emit sideBySideFractionChanged(fraction);
    }
    // Hands the stored fraction back to the divider; setFraction emits nothing, so this does not
    // loop.
    relayout();
}
