#pragma once

#include "LirabelUI/driving/DrivingReadiness.h"

#include <QFrame>

#include <functional>

class QPushButton;
class QToolButton;

// Offers car mode when the computer plays through a car or a Bluetooth
// device: the device's name, what the book offers offline, and three
// actions. It only calls its callbacks.
class DrivingOfferBanner : public QFrame
{
    Q_OBJECT
public:
    DrivingOfferBanner(const QString &deviceName, const DrivingReadiness &readiness,
        std::function<void()> onAccept, std::function<void()> onDesignate, std::function<void()> onDismiss,
        QWidget *parent = nullptr);

    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *designateButton() const { return m_designate; }
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_accept;
    QPushButton *m_designate;
    QToolButton *m_close;
};
