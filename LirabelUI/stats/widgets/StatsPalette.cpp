/*
 * Fixed colours, palette lookups, scaled fonts and bundled icons, each computed from the arguments
 * alone; icon() also registers the resources on its first call.
 */
#include "LirabelUI/stats/widgets/StatsPalette.h"

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must resolve at
// global scope.
static void initStatsIcons()
{
    // The icons live in a static library: its resources need registering.
    Q_INIT_RESOURCE(statsicons);
}

namespace StatsPalette {

QColor green()
{
    return QColor(0x1e, 0x8e, 0x3e);
}

QColor orange()
{
    return QColor(0xe8, 0x71, 0x0a);
}

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QColor secondary(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QFont footnote(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QFont headline(const QFont &base)
{
    // Scales a copy, so the caller's font is untouched: 10 pt becomes 13 pt.
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 1.3);
    font.setWeight(QFont::Medium);
    return font;
}

QIcon icon(const QString &name, const QString &themeName)
{
    // A function-local static runs the registration once, before the first bundled path is opened.
    static const bool registered = (initStatsIcons(), true);
    Q_UNUSED(registered);
    const QIcon bundled(QStringLiteral(":/stats/%1.svg").arg(name));
    return themeName.isEmpty() ? bundled : QIcon::fromTheme(themeName, bundled);
}

} // namespace StatsPalette
