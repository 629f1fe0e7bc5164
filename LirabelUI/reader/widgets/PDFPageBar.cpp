/*
 * Shows the controller's current page in a slider, a number field and two buttons, and sends the
 * user's moves back through goTo. Controller changes come in through refresh, which writes the
 * widgets under m_updating so that their signals are not taken for user input. During a drag,
 * m_scrubbing holds the page under the handle: the caption follows it, and the controller is told
 * on release. Moves by slider or typing also call m_onMoved; the previous and next buttons do not.
 */
#include "LirabelUI/reader/widgets/PDFPageBar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfZoomActions.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PageSlider.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QToolButton *barButton(
    QWidget *parent, const char *themeName, QStyle::StandardPixmap fallback, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setIcon(
        QIcon::fromTheme(QString::fromLatin1(themeName), parent->style()->standardIcon(fallback)));
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    // Reached with Tab; a click leaves the focus on the page.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A pencil over a circle, for page drawing.
QIcon pencilIcon(const QColor &ink)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.3));
    painter.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    // The wide flat line is the pencil's body; the thin one below continues from its end as the
    // tip.
    painter.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(13.5, 6.5), QPointF(7.5, 12.5));
    painter.setPen(QPen(ink, 1.2));
    painter.drawLine(QPointF(7.5, 12.5), QPointF(6, 14));
    return QIcon(pixmap);
}

} // namespace

PDFPageBar::PDFPageBar(
    PDFController *controller, std::function<void()> onMoved, std::function<void()> onDraw, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onMoved(onMoved ? std::move(onMoved) : [] {})
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 10);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    // Kept so that addZoomButtons can append to the same row later.
    m_row = row;
    row->setSpacing(18);
    m_previous = barButton(
        this, "go-previous", QStyle::SP_ArrowLeft, L10n::string(QStringLiteral("Page précédente")));
    m_slider = new PageSlider(this);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setAccessibleName(L10n::string(QStringLiteral("Page")));
    // Reached with Tab; a click or the wheel leaves the keys to the page.
    m_slider->setFocusPolicy(Qt::TabFocus);
    m_next = barButton(this, "go-next", QStyle::SP_ArrowRight, L10n::string(QStringLiteral("Page suivante")));
    row->addWidget(m_previous);
    row->addWidget(m_slider, 1);
    row->addWidget(m_next);
    if (onDraw) {
        m_draw = barButton(this, "draw-freehand", QStyle::SP_FileDialogDetailedView,
            L10n::string(QStringLiteral("Annoter cette page")));
        // Replaces the icon set by barButton, so that a theme without this icon gets the drawn
        // pencil instead of the standard pixmap.
        m_draw->setIcon(QIcon::fromTheme(
            QStringLiteral("draw-freehand"), pencilIcon(palette().color(QPalette::WindowText))));
        connect(m_draw, &QToolButton::clicked, this, [onDraw] { onDraw(); });
        row->addWidget(m_draw);
    }
    column->addLayout(row);
    // Reads as the caption "Page x sur y" until it has the focus; then its number can be typed.
    m_pageField = new QSpinBox(this);
    m_pageField->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pageField->setFrame(false);
    m_pageField->setAlignment(Qt::AlignCenter);
    // Without tracking, valueChanged waits until the number is complete; otherwise typing 12 would
    // first go to page 1.
    m_pageField->setKeyboardTracking(false);
    m_pageField->setAccessibleName(L10n::string(QStringLiteral("Numéro de page")));
    m_pageField->setToolTip(
        L10n::string(QStringLiteral("%1$@ (%2$@)"), L10n::string(QStringLiteral("Aller à la page")),
            QKeySequence(Qt::CTRL | Qt::Key_G).toString(QKeySequence::NativeText)));
    m_pageField->setForegroundRole(QPalette::PlaceholderText);
    m_pageField->setBackgroundRole(QPalette::Window);
    QFont caption = m_pageField->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_pageField->setFont(caption);
    column->addWidget(m_pageField, 0, Qt::AlignHCenter);
    m_goToPage = new QAction(L10n::string(QStringLiteral("Aller à la page")), this);
    m_goToPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_goToPage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_goToPage->setToolTip(m_pageField->toolTip());
    connect(m_pageField, &QSpinBox::valueChanged, this, &PDFPageBar::pageTyped);
    m_pageField->installEventFilter(this);
    // Enter in the field (it still has the focus then) hands the keys back to the page for reading on.
    connect(m_pageField, &QSpinBox::editingFinished, this, [this] {
        // editingFinished also comes when the field loses the focus. The test keeps the focus from
        // being pulled away from the widget the user went to.
        if (m_pageField->hasFocus() && m_controller && m_controller->view())
            m_controller->view()->setFocus(Qt::ShortcutFocusReason);
    });

    // The target needs no range test here, since refresh disables this button on the first page
    // and the next button on the last.
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goTo(m_controller->currentPage() - 1);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goTo(m_controller->currentPage() + 1);
    });
    connect(m_slider, &QSlider::valueChanged, this, &PDFPageBar::sliderValueChanged);
    connect(m_slider, &QSlider::sliderReleased, this, &PDFPageBar::dragEnded);
    if (m_controller) {
        connect(m_controller, &PDFController::currentPageChanged, this, &PDFPageBar::refresh);
        connect(m_controller, &PDFController::pageCountChanged, this, &PDFPageBar::refresh);
    }
    refresh();
}

void PDFPageBar::focusPageField()
{
    m_pageField->setFocus(Qt::ShortcutFocusReason);
    // With the number selected, the first digit typed replaces it.
    m_pageField->selectAll();
}

bool PDFPageBar::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the page number cancels the typing, not the reader around it.
    if (watched == m_pageField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelTyping();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PDFPageBar::cancelTyping()
{
    // The typed text is replaced before the focus moves, because leaving the field would commit it
    // and pageTyped would go there. The guard keeps setValue itself from causing a move, and
    // exchange remembers the flag's former value so that it can be put back.
    const bool updating = std::exchange(m_updating, true);
    m_pageField->setValue((m_controller ? m_controller->currentPage() : 0) + 1);
    m_updating = updating;
    if (m_controller && m_controller->view())
        m_controller->view()->setFocus(Qt::ShortcutFocusReason);
}

void PDFPageBar::addZoomButtons(const PdfZoomActions &actions)
{
    for (QAction *action :
        { actions.zoomOut(), actions.zoomIn(), actions.automaticFit(), actions.fitWidth() }) {
        auto *button = new QToolButton(this);
        // The button takes its icon, tooltip and enabled state from the action and follows its
        // changes, so nothing here has to update it.
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(action->text());
        m_row->addWidget(button);
        // Tab goes along the first row, then to the page number under it.
        QWidget::setTabOrder(button, m_pageField);
    }
}

void PDFPageBar::pageTyped(int pageNumber)
{
    // Values written by refresh, updateLabel and cancelTyping arrive here too; m_updating tells
    // them from typed ones.
    if (m_updating || !m_controller)
        return;
    // The field counts from 1 and the controller from 0, so typing 5 goes to index 4.
    m_controller->goTo(pageNumber - 1);
    m_onMoved();
    refresh();
}

QString PDFPageBar::pageText(int pageIndex, int pageCount)
{
    return L10n::string(
        QStringLiteral("Page %1$@ sur %2$@"), QString::number(pageIndex + 1), QString::number(pageCount));
}

void PDFPageBar::refresh()
{
    const int page = m_controller ? m_controller->currentPage() : 0;
    const int count = m_controller ? m_controller->pageCount() : 0;
    m_updating = true;
    // The range counts from 0: ten pages give 0 to 9. With no page or one page it is 0 to 1, so
    // the ends never coincide. A new range can shift the value and emit valueChanged, which is why
    // it is set under the guard.
    m_slider->setRange(0, std::max(count - 1, 1));
    // During a drag the handle stays where the user holds it, even if the current page changes
    // meanwhile.
    if (!m_scrubbing)
        m_slider->setValue(page);
    m_updating = false;
    m_previous->setEnabled(page >= 1);
    m_next->setEnabled(page + 1 < count);
    updateLabel();
}

void PDFPageBar::updateLabel()
{
    const int count = m_controller ? m_controller->pageCount() : 0;
    // A drag shows the page it would land on, otherwise the controller's page is shown.
    const int shown
        = m_scrubbing ? int(std::trunc(*m_scrubbing)) : (m_controller ? m_controller->currentPage() : 0);
    // The field's prefix and suffix come from the one localized caption, split around its number.
    const QString caption = pageText(shown, count);
    const QString number = QString::number(shown + 1);
    // For index 4 of 12 pages the French caption is "Page 5 sur 12", which splits into the prefix
    // "Page " and the suffix " sur 12". The first match is taken, so the caption must name the
    // page before the count. If the number is not found, the former prefix and suffix stay.
    const qsizetype at = caption.indexOf(number);
    // Both setRange and setValue can emit valueChanged, which would send the controller to a page
    // if pageTyped did not see the flag.
    const bool updating = std::exchange(m_updating, true);
    m_pageField->setRange(1, std::max(count, 1));
    if (at >= 0) {
        m_pageField->setPrefix(caption.left(at));
        m_pageField->setSuffix(caption.mid(at + number.size()));
    }
    // A number being typed is left alone while the field has the focus, unless the slider is being
    // dragged.
    if (!m_pageField->hasFocus() || m_scrubbing)
        m_pageField->setValue(shown + 1);
    m_updating = updating;
    m_slider->setAccessibleDescription(caption);
}

void PDFPageBar::sliderValueChanged(int value)
{
    if (m_updating)
        return;
    // Values passed over during a drag change the caption alone; sliderReleased then calls
    // dragEnded, which makes the move.
    if (m_slider->isSliderDown()) {
        m_scrubbing = value;
        updateLabel();
        return;
    }
    // A click on the groove or the keyboard moves at once.
    m_scrubbing = value;
    // Setting m_scrubbing first lets a single step share the path of a finished drag.
    dragEnded();
}

void PDFPageBar::dragEnded()
{
    // A release without any change of value has nothing to apply.
    if (!m_scrubbing)
        return;
    const int page = int(std::trunc(*m_scrubbing));
    // Reset before goTo: a page change signalled from there runs refresh, which would leave the
    // slider and caption on the drag as long as m_scrubbing is set.
    m_scrubbing.reset();
    if (m_controller)
        m_controller->goTo(page);
    m_onMoved();
    // Called directly as well, so the slider returns to the controller's page even when goTo led
    // to no page change.
    refresh();
}
