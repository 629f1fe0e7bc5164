#pragma once

class QScrollArea;
class QWidget;

// The scrolling body of a sheet or a pane.
namespace SheetScroll {

// A frameless scroll area whose content follows its width. It is no tab stop
// of its own: Tab goes to the controls inside, and the area scrolls to show
// the one that takes the focus.
QScrollArea *make(QWidget *parent = nullptr);

} // namespace SheetScroll
