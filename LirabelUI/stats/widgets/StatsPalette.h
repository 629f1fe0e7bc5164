#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

// The colours, fonts and icons that the statistics screen shares with its
// chart: green for a met goal, orange for the streak and the warnings.
namespace StatsPalette {

QColor green();
QColor orange();
// The accent colour of the widget's palette.
QColor accent(const QPalette &palette);
// Secondary text: the palette's text colour, lighter.
QColor secondary(const QPalette &palette);

// A smaller font for notes under the controls.
QFont footnote(const QFont &base);
// A larger, medium-weight font for today's minutes.
QFont headline(const QFont &base);

// A bundled icon ("flame", "checkmark-circle", "bell-slash", "checkmark"),
// after the theme's icon of themeName when one is given and found.
QIcon icon(const QString &name, const QString &themeName = QString());

} // namespace StatsPalette
