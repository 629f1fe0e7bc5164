#pragma once

#include <QCheckBox>

// A check box that asks before it turns on: pressed while off, it stays off
// and asks (turnOnAsked); whoever answers ticks it, or lets it be. A screen
// reader reads a box's state as it is when it gets to the change: a box
// ticked at once and unticked by a quick refusal was read twice as off,
// talking over the reason. This one changes only as the answer has it.
class AskingCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    // The answer keeps the box off: one an assistive tool ticked (its toggle
    // asks no one) is unticked, without a signal.
    void keepOff();

signals:
    void turnOnAsked();

protected:
    void nextCheckState() override;
};
