#include "LirabelUI/reader/widgets/PDFPageBar.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/reader/widgets/PDFController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
    button->setFocusPolicy(Qt::NoFocus);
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
    row->setSpacing(18);
    m_previous = barButton(
        this, "go-previous", QStyle::SP_ArrowLeft, L10n::string(QStringLiteral("Page précédente")));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setAccessibleName(L10n::string(QStringLiteral("Page")));
    // The keyboard turns pages in the document, not in the slider.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_next = barButton(this, "go-next", QStyle::SP_ArrowRight, L10n::string(QStringLiteral("Page suivante")));
    row->addWidget(m_previous);
    row->addWidget(m_slider, 1);
    row->addWidget(m_next);
    if (onDraw) {
        m_draw = barButton(this, "draw-freehand", QStyle::SP_FileDialogDetailedView,
            L10n::string(QStringLiteral("Annoter cette page")));
        m_draw->setIcon(QIcon::fromTheme(
            QStringLiteral("draw-freehand"), pencilIcon(palette().color(QPalette::WindowText))));
        connect(m_draw, &QToolButton::clicked, this, [onDraw] { onDraw(); });
        row->addWidget(m_draw);
    }
    column->addLayout(row);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_label->setFont(caption);
    column->addWidget(m_label);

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
    m_slider->setRange(0, std::max(count - 1, 1));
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
    const int shown
        = m_scrubbing ? int(std::trunc(*m_scrubbing)) : (m_controller ? m_controller->currentPage() : 0);
    m_label->setText(pageText(shown, count));
    m_slider->setAccessibleDescription(m_label->text());
}

void PDFPageBar::sliderValueChanged(int value)
{
    if (m_updating)
        return;
    if (m_slider->isSliderDown()) {
        m_scrubbing = value;
        updateLabel();
        return;
    }
    // A click on the groove or the keyboard moves at once.
    m_scrubbing = value;
    dragEnded();
}

void PDFPageBar::dragEnded()
{
    if (!m_scrubbing)
        return;
    const int page = int(std::trunc(*m_scrubbing));
    m_scrubbing.reset();
    if (m_controller)
        m_controller->goTo(page);
    m_onMoved();
    refresh();
}
