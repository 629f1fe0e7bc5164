#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The handle between the split reader's panes: dragged with the mouse (from
// 10 points on), or moved by 5 % with the arrow keys; shows a grip.
class SplitDivider : public QWidget
{
    Q_OBJECT
public:
    explicit SplitDivider(QWidget *parent = nullptr);

    // Across the split axis when stacked (a horizontal bar), along it otherwise.
    void setStacked(bool stacked);
    bool isStacked() const { return m_stacked; }

    // The fraction this handle moves and the length it is measured against.
    void setFraction(double fraction);
    void setAvailableLength(double length) { m_available = length; }

    // A drag of translation points since its start (for tests and the mouse).
    void dragTo(double translation);
    void endDrag() { m_origin.reset(); }
    // One accessibility or keyboard step.
    void adjust(bool increment);

signals:
    // The user moved the handle to a new fraction (always within 0.25 … 0.8).
    void fractionMoved(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void describe();

    bool m_stacked = false;
    double m_fraction = 0.62;
    double m_available = 1;
    std::optional<double> m_origin;
    std::optional<QPointF> m_press;
    bool m_dragging = false;
};
