/*
 * Works out how much of the row's width is left for labels, lets LabelFit choose which labels to
 * show, and hands each button its answer. The work is done again at installation, at a new drop
 * order, and at each resize or layout request of the row.
 */
#include "LirabelUI/core/widgets/RowLabelFit.h"

#include "LirabelUI/core/widgets/CompactToolButton.h"
#include "LirabelUI/core/widgets/LabelFit.h"

#include <QBoxLayout>
#include <QEvent>

RowLabelFit *RowLabelFit::install(QWidget *row, QList<CompactToolButton *> dropOrder)
{
    return new RowLabelFit(row, std::move(dropOrder));
}

RowLabelFit::RowLabelFit(QWidget *row, QList<CompactToolButton *> dropOrder)
    : QObject(row)
    , m_row(row)
{
    setDropOrder(dropOrder);
    row->installEventFilter(this);
}

// Replaces the whole list, so buttons missing from the new order are no longer managed and count
// among the row's other items. The fit is redone at once.
void RowLabelFit::setDropOrder(const QList<CompactToolButton *> &dropOrder)
{
    m_buttons.clear();
    for (CompactToolButton *button : dropOrder)
        m_buttons << button;
    fit();
}

bool RowLabelFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fit();
    return false;
}

int RowLabelFit::takenByTheRest(const QBoxLayout *layout) const
{
    const QMargins margins = layout->contentsMargins();
    int taken = margins.left() + margins.right();
    int shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // Spacers report themselves empty just as hidden widgets do, so the two are told apart
        // here.
        if (item->isEmpty()) {
            // A fixed spacing still counts; a hidden widget does not.
            if (item->spacerItem())
                taken += item->sizeHint().width();
            continue;
        }
        ++shown;
        const auto *button = qobject_cast<CompactToolButton *>(item->widget());
        // Managed buttons count at their minimum width, as their labels are budgeted apart in
        // fit(); other items count at the larger of their hint and their minimum.
        if (button && m_buttons.contains(button))
            taken += button->minimumSizeHint().width();
        else
            taken += std::max(item->sizeHint().width(), item->minimumSize().width());
    }
    // Spacing falls between shown items only: three items 6 pixels apart add 12. The inner max
    // treats a negative spacing as none, the outer one covers a row with nothing shown.
    return taken + std::max(0, shown - 1) * std::max(0, layout->spacing());
}

void RowLabelFit::fit()
{
    const auto *layout = qobject_cast<QBoxLayout *>(m_row->layout());
    if (!layout)
        return;
    QList<int> costs;
    // A deleted or hidden button costs 0 but keeps its place, so that the answers below line up
    // with m_buttons by index.
    for (const QPointer<CompactToolButton> &button : std::as_const(m_buttons))
        costs << (button && button->isVisibleTo(m_row) ? button->labelCost() : 0);
    // In a row 400 pixels wide whose other items take 310, the labels share 90.
    const QList<bool> shown = LabelFit::shown(costs, m_row->width() - takenByTheRest(layout));
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i])
            m_buttons[i]->setLabelWanted(shown[i]);
    }
}
