#pragma once

#include <QToolButton>

// A tool button that shows its text beside its icon while it has the room,
// and its icon alone when the row it sits in is squeezed (a small or scaled
// screen, a large desktop font): its minimum is the icon's size, so a window
// of such buttons never asks for more width than the screen has. Its
// accessible name and tooltip keep the text.
class CompactToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CompactToolButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void actionEvent(QActionEvent *event) override;

private:
    QSize sizeFor(Qt::ToolButtonStyle style) const;
    void fitStyle();
};
