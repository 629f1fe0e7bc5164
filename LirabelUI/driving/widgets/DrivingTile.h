#pragma once

#include <QAbstractButton>

// One of the car screen's three large transport tiles: the symbol over its
// label, centred, the whole tile clickable, over a faint white background.
class DrivingTile : public QAbstractButton
{
    Q_OBJECT
public:
    // symbolSize in pixels; backgroundAlpha 0...255 over the black screen.
    DrivingTile(int symbolSize, int backgroundAlpha, QWidget *parent = nullptr);

    // Shows the symbol and label; the label is also the accessible name.
    void setSymbol(const QString &symbol, const QString &label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_symbolSize;
    int m_backgroundAlpha;
    bool m_hovered = false;
};
