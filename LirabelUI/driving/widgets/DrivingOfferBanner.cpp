/*
 * Builds a card with a header, a summary and two buttons from values read once in the constructor,
 * so a change of device or readiness needs a new banner. Each button only forwards its click to a
 * callback, which may be empty. The banner never hides or deletes itself: whoever created it must
 * do that from the callbacks. paintEvent() draws the rounded card behind the children.
 */
#include "LirabelUI/driving/widgets/DrivingOfferBanner.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/driving/widgets/DrivingIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

DrivingOfferBanner::DrivingOfferBanner(const QString &deviceName, const DrivingReadiness &readiness,
    std::function<void()> onAccept, std::function<void()> onDesignate, std::function<void()> onDismiss,
    QWidget *parent)
    : QFrame(parent)
    , m_accept(new QPushButton(L10n::string(QStringLiteral("Mode voiture")), this))
    , m_designate(new QPushButton(L10n::string(QStringLiteral("C'est ma voiture")), this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("drivingOfferBanner"));
    setAccessibleName(L10n::string(QStringLiteral("Mode voiture")));

    auto *icon = new QLabel(this);
    icon->setPixmap(DrivingIcons::icon(QStringLiteral("car")).pixmap(20, 20));
    auto *device = new QLabel(L10n::string(QStringLiteral("Connecté à %1$@"), deviceName), this);
    // Plain text keeps any markup in the name from being rendered.
    device->setTextFormat(Qt::PlainText); // the device names itself
    QFont medium = device->font();
    medium.setWeight(QFont::Medium);
    device->setFont(medium);
    m_close->setIcon(DrivingIcons::icon(QStringLiteral("xmark-dark")));
    m_close->setIconSize({ 14, 14 });
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(L10n::string(QStringLiteral("Fermer")));
    m_close->setToolTip(L10n::string(QStringLiteral("Fermer")));

    auto *header = new QHBoxLayout;
    header->addWidget(icon);
    // The stretch gives the name all the spare width and pushes the close button to the right
    // edge.
    header->addWidget(device, 1);
    header->addWidget(m_close);

    auto *summary = new QLabel(readiness.summary(), this);
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    // A palette role and not a fixed colour, so the dimmed text follows the desktop theme.
    summary->setForegroundRole(QPalette::PlaceholderText);
    QFont footnote = summary->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.92);
    summary->setFont(footnote);

    m_accept->setDefault(true);
    // With nothing to play, car mode cannot be started from here, but the device can still be
    // designated and the banner closed.
    m_accept->setEnabled(readiness.itemCount >= 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_accept);
    buttons->addWidget(m_designate);
    buttons->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(summary);
    column->addLayout(buttons);

    // The callback is copied into the lambda, since the constructor's parameter is gone by the
    // time of a click.
    connect(m_accept, &QPushButton::clicked, this, [onAccept] {
        if (onAccept)
            onAccept();
    });
    connect(m_designate, &QPushButton::clicked, this, [onDesignate] {
        if (onDesignate)
            onDesignate();
    });
    connect(m_close, &QToolButton::clicked, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
}

// Replaces QFrame's painting altogether, so frame shape settings have no effect. The colours are
// read at each paint and follow a palette change.
void DrivingOfferBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::AlternateBase));
    // The half-pixel inset centres the 1 px line on the pixels and keeps it inside the widget; on
    // the bare edge, half of it would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
