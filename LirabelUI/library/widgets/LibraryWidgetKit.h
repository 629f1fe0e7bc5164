#pragma once

#include "LirabelUI/core/widgets/PlainLabel.h"

#include <QString>

class QLabel;
class QWidget;

// The few label styles the library screens share. Every label is plain
// text, since titles, authors and messages come from outside.
namespace LibraryWidgetKit {

// A word-wrapped plain-text label (the one all screens share).
using CoreWidgets::plainLabel;
// Greys the label and scales its font (footnote and caption texts).
QLabel *secondary(QLabel *label, qreal scale = 0.9);
// Makes the label bold and larger by scale (headlines, empty-state titles).
QLabel *emphasized(QLabel *label, qreal scale);

} // namespace LibraryWidgetKit
