/*
 * Only the click's own step is intercepted: setChecked() from code still ticks the box without
 * asking.
 */
#include "LirabelUI/core/widgets/AskingCheckBox.h"

#include <QSignalBlocker>

void AskingCheckBox::keepOff()
{
    const QSignalBlocker quiet(this);
    setChecked(false);
}

void AskingCheckBox::nextCheckState()
{
    if (isChecked()) {
        QCheckBox::nextCheckState();
        return;
    }
    emit turnOnAsked();
}
