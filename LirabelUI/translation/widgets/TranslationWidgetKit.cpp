#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace TranslationWidgetKit {

QColor warningColor()
{
    return QColor(0xC2, 0x5E, 0x00);
}

QColor doneColor()
{
    return QColor(0x2E, 0x8B, 0x3E);
}

QPixmap tinted(const QIcon &icon, const QColor &colour, int size)
{
    QPixmap pixmap = icon.pixmap(size, size);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QIcon icon(const char *themeName, int fallbackStandardPixmap)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
        QApplication::style()->standardIcon(QStyle::StandardPixmap(fallbackStandardPixmap)));
}

QColor secondaryColor(const QWidget *widget)
{
    // Halfway between the text and its background, opaque, so it reads as grey on every theme.
    const QColor text = widget->palette().color(QPalette::WindowText);
    const QColor window = widget->palette().color(QPalette::Window);
    return QColor((text.red() * 11 + window.red() * 9) / 20, (text.green() * 11 + window.green() * 9) / 20,
        (text.blue() * 11 + window.blue() * 9) / 20);
}

void makeSecondary(QLabel *label)
{
    // A style sheet, as item views hand their own palette to the widgets inside them.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryColor(label).name()));
}

} // namespace TranslationWidgetKit
