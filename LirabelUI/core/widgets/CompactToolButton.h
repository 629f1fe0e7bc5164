#pragma once

#include <QToolButton>

// A tool button that shows its text beside its icon while it has the room,
// and its icon alone when the row it sits in is squeezed (a small or scaled
// screen, a large desktop font): its minimum is the icon's size, so a window
// of such buttons never asks for more width than the screen has. Its
// accessible name and tooltip keep the text. The row may tell it to ask for
// its icon's width alone, so that the room goes to the labels of others.
class CompactToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CompactToolButton(QWidget *parent = nullptr);

    // What the label adds to the button's width; 0 without an icon, which
    // keeps its text whatever the room.
    int labelCost() const;
    // Whether the button asks for the room its label needs (the default).
    void setLabelWanted(bool wanted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void actionEvent(QActionEvent *event) override;

private:
    QSize sizeFor(Qt::ToolButtonStyle style) const;
    void fitStyle();

    bool m_labelWanted = true;
};
