#include "LirabelUI/translation/widgets/TranslationWidgetKit.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

namespace TranslationWidgetKit {

QColor warningColor()
{
    return QColor(0xC2, 0x5E, 0x00);
}

QIcon icon(const char *themeName, int fallbackStandardPixmap)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
        QApplication::style()->standardIcon(QStyle::StandardPixmap(fallbackStandardPixmap)));
}

QFont font(const QFont &base, double factor, QFont::Weight weight)
{
    QFont scaled = base;
    if (scaled.pointSizeF() > 0)
        scaled.setPointSizeF(scaled.pointSizeF() * factor);
    scaled.setWeight(weight);
    return scaled;
}

QLabel *textLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void makeSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

} // namespace TranslationWidgetKit
