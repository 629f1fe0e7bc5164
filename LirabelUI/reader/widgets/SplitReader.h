#pragma once

#include "LirabelUI/reader/SplitGeometry.h"

#include <QPointer>
#include <QWidget>

class SplitDivider;

// Two panes beside or below each other with a draggable divider; the share
// of the primary pane is kept per arrangement by the caller, which this
// container tells when the user moves the divider.
class SplitReader : public QWidget
{
    Q_OBJECT
public:
    explicit SplitReader(QWidget *primary, QWidget *parent = nullptr);

    // The secondary pane (taken over; none removes it).
    void setSecondary(QWidget *secondary);
    QWidget *secondary() const { return m_secondary; }

    void setShowsSecondary(bool shows);
    bool showsSecondary() const { return m_showsSecondary; }
    void setPrefersSideBySide(bool prefers);

    // The stored fractions (used limited to 0.25 … 0.8, never rewritten here).
    void setFractions(double sideBySide, double stacked);
    double sideBySideFraction() const { return m_sideBySide; }
    double stackedFraction() const { return m_stacked; }

    // The layout for the current size.
    SplitGeometry currentGeometry() const;
    SplitDivider *divider() const { return m_divider; }

signals:
    void sideBySideFractionChanged(double fraction);
    void stackedFractionChanged(double fraction);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void dividerMoved(double fraction);

    QPointer<QWidget> m_primary;
    QPointer<QWidget> m_secondary;
    SplitDivider *m_divider;
    bool m_showsSecondary = false;
    bool m_prefersSideBySide = false;
    double m_sideBySide = 0.62;
    double m_stacked = 0.68;
};
