#pragma once

#include <QFrame>

// A choice that is always made and cannot be undone (the welcome's books on
// the device): a card the keyboard stops on, drawn with a focus frame, that a
// screen reader reads as a check box checked and read-only, by its name and
// the text of its card.
class AlwaysChosenCard : public QFrame
{
    Q_OBJECT
public:
    explicit AlwaysChosenCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
