/*
 * Draws one rounded bar per day above its day label and answers tooltips with the text of the
 * column under the pointer. setDays() turns the days into the bar list that painting, tooltips and
 * the accessible description then share. Painting and hit testing both take their geometry from
 * columnRect(), so a tooltip matches the column that is drawn there.
 */
#include "LirabelUI/stats/widgets/ReadingChartView.h"

#include "LirabelUI/stats/widgets/StatsPalette.h"

#include "LirabelLocalization/L10n.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {
QFont dayFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(9.0);
    return font;
}
} // namespace

ReadingChartView::ReadingChartView(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(L10n::string(QStringLiteral("Quinze derniers jours")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReadingChartView::setDays(const QList<ReadingDay> &days, const ReadingGoal &goal)
{
    m_bars = ReadingChart::bars(days, goal);
    QStringList texts;
    for (const ReadingChart::Bar &bar : std::as_const(m_bars))
        texts << bar.accessibleText;
    // Screen readers get every column, in order, as the chart's description.
    setAccessibleDescription(texts.join(QStringLiteral(", ")));
    update();
}

QSize ReadingChartView::sizeHint() const
{
    // 420 by 98 pixels: 28 for each of fifteen days, and the chart height with its padding above
    // and below.
    return { 15 * 28, chartHeight + 2 * padding };
}

QSize ReadingChartView::minimumSizeHint() const
{
    return { 15 * 18, chartHeight + 2 * padding };
}

QRectF ReadingChartView::columnRect(int index) const
{
    // Needs at least one bar, because the width is divided by the count; both callers loop over
    // the list, so an empty one never gets here. At 420 pixels with 15 bars, the 14 gaps take 56
    // and each column gets 364 / 15, about 24.3.
    const int count = static_cast<int>(m_bars.size());
    const double width = (static_cast<double>(this->width()) - spacing * (count - 1)) / count;
    return { index * (width + spacing), static_cast<double>(padding), width,
        static_cast<double>(chartHeight) };
}

int ReadingChartView::columnAt(const QPoint &point) const
{
    // Tests the full height of the column, so a day with a tiny bar can still be pointed at. The
    // gaps between columns and the padding give -1.
    for (int i = 0; i < m_bars.size(); ++i) {
        if (columnRect(i).contains(point))
            return i;
    }
    return -1;
}

QColor ReadingChartView::barColour(ReadingChart::Bar::Kind kind) const
{
    QColor colour;
    switch (kind) {
    case ReadingChart::Bar::Kind::empty:
        colour = palette().color(QPalette::WindowText);
        colour.setAlphaF(0.15);
        break;
    case ReadingChart::Bar::Kind::met:
        colour = StatsPalette::green();
        break;
    case ReadingChart::Bar::Kind::partial:
        colour = StatsPalette::accent(palette());
        colour.setAlphaF(0.6);
        break;
    }
    return colour;
}

void ReadingChartView::paintEvent(QPaintEvent *)
{
    if (m_bars.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = dayFont(this->font());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double labelHeight = metrics.height();
    for (int i = 0; i < m_bars.size(); ++i) {
        const ReadingChart::Bar &bar = m_bars.at(i);
        const QRectF column = columnRect(i);
        // The bar sits on the day label, both at the bottom of the column.
        const QRectF label(column.left(), column.bottom() - labelHeight, column.width(), labelHeight);
        // Caps the bar so that it stays inside its column with one gap above the label: with a
        // label 12 high, at most 90 - 12 - 4 = 74.
        const double height = std::min(bar.height, label.top() - column.top() - spacing);
        // y grows downwards, so the height is subtracted to find the top, and bars of different
        // heights share one bottom edge.
        const QRectF barRect(column.left(), label.top() - spacing - height, column.width(), height);
        QPainterPath path;
        path.addRoundedRect(barRect, 2, 2);
        painter.fillPath(path, barColour(bar.kind));
        painter.setPen(StatsPalette::secondary(palette()));
        painter.drawText(label, Qt::AlignCenter, bar.label);
    }
}

bool ReadingChartView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int column = columnAt(help->pos());
        if (column >= 0)
            QToolTip::showText(help->globalPos(), m_bars.at(column).accessibleText, this);
        else
            QToolTip::hideText();
        // Handled in both cases: over a gap the previous tip is hidden instead of staying with the
        // text of another column.
        return true;
    }
    return QWidget::event(event);
}
