/*
 * Draws a focusable panel and presents it to assistive technology as a ticked, read-only check
 * box. The first card built registers a factory with Qt's accessibility layer, which makes an
 * AlwaysChosenAccessible for a card. The focus handlers ask for a repaint, and paintEvent() adds
 * the focus frame only while the card has focus.
 */
#include "LirabelUI/settings/widgets/AlwaysChosenCard.h"

#include <QAccessibleWidget>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

class AlwaysChosenAccessible : public QAccessibleWidget
{
public:
    explicit AlwaysChosenAccessible(QWidget *card)
        : QAccessibleWidget(card, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        // Starts from the base state, so flags such as focused are kept.
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = true;
        state.readOnly = true;
        return state;
    }

    // Its labels are the card's own text, said as its description.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

QAccessibleInterface *cardFactory(const QString &, QObject *object)
{
    // Returning null for other objects leaves them to Qt's other factories.
    if (auto *card = qobject_cast<AlwaysChosenCard *>(object))
        return new AlwaysChosenAccessible(card);
    return nullptr;
}

} // namespace

AlwaysChosenCard::AlwaysChosenCard(QWidget *parent)
    : QFrame(parent)
{
    // The static's initializer runs once, so later cards do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(cardFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFrameShape(QFrame::StyledPanel);
    // The card takes focus by the Tab key, not by a click.
    setFocusPolicy(Qt::TabFocus);
}

void AlwaysChosenCard::paintEvent(QPaintEvent *event)
{
    // The base class paints first, so the focus frame lies on top of the panel.
    QFrame::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(2, 2, -2, -2);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void AlwaysChosenCard::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    update();
}

void AlwaysChosenCard::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    update();
}
