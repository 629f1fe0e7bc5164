#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class CompactToolButton;
class QBoxLayout;
class QWidget;

// Keeps the labels of a toolbar row's buttons where the row has the room
// (LabelFit): after the row's other items have what they ask for, the
// buttons give up their labels one at a time in the order given, never all
// at once. Followed as the row is resized and laid out again.
class RowLabelFit : public QObject
{
    Q_OBJECT
public:
    // row is laid out by a box layout holding the buttons, in the order they
    // give up their labels; the fit is the row's child.
    static RowLabelFit *install(QWidget *row, QList<CompactToolButton *> dropOrder);
    // Another order, or more buttons (added to the row since).
    void setDropOrder(const QList<CompactToolButton *> &dropOrder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RowLabelFit(QWidget *row, QList<CompactToolButton *> dropOrder);
    void fit();
    // The width the row's margins, spacing and other items take.
    int takenByTheRest(const QBoxLayout *layout) const;

    QWidget *m_row;
    QList<QPointer<CompactToolButton>> m_buttons;
};
