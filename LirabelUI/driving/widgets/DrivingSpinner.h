#pragma once

#include <QWidget>

class QTimer;

// A turning arc that says "wait" while a car item is fetched or translated;
// it turns only while visible.
class DrivingSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit DrivingSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};
