#pragma once

#include "LirabelUI/stats/ReadingChart.h"

#include <QWidget>

// The bar chart of the last fifteen days: one column per day, the bar over
// the day of the month; no axis, no goal line, no values on the bars.
class ReadingChartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int chartHeight = 90;
    static constexpr int padding = 4;
    static constexpr int spacing = 4;

    explicit ReadingChartView(QWidget *parent = nullptr);

    // Shows these days, oldest first, against the goal.
    void setDays(const QList<ReadingDay> &days, const ReadingGoal &goal);
    const QList<ReadingChart::Bar> &bars() const { return m_bars; }

    // The column under a point of the widget, or -1.
    int columnAt(const QPoint &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF columnRect(int index) const;
    QColor barColour(ReadingChart::Bar::Kind kind) const;

    QList<ReadingChart::Bar> m_bars;
};
