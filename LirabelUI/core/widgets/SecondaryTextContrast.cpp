/*
 * Replaces the placeholder colour of the application's palette when it is too faint against the
 * window or the view background. The new colour is a blend of the text and window colours,
 * strengthened step by step until its contrast suffices. An application filter repeats this after
 * each palette change, including the one the mending itself causes.
 */
#include "LirabelUI/core/widgets/SecondaryTextContrast.h"

#include "LirabelUI/core/widgets/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double wanted = 4.6; // AA's 4.5, with room for rounding

// Relative luminance as WCAG defines it, from 0 for black to 1 for white: each channel is made
// linear, then weighted.
double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// A share of 1 gives the ink and 0 the ground. The inputs' alpha is dropped, so the result is
// opaque.
QColor mix(const QColor &ink, const QColor &ground, double inkShare)
{
    const QColor a = ink.toRgb();
    const QColor b = ground.toRgb();
    return QColor::fromRgbF(float(a.redF() * inkShare + b.redF() * (1 - inkShare)),
        float(a.greenF() * inkShare + b.greenF() * (1 - inkShare)),
        float(a.blueF() * inkShare + b.blueF() * (1 - inkShare)));
}

} // namespace

double SecondaryTextContrast::contrast(const QColor &ink, const QColor &ground)
{
    // A translucent ink is seen over its ground.
    const double la = luminance(mix(ink, ground, ink.alphaF()));
    const double lb = luminance(ground);
    // The lighter goes on top, so the order of the colours does not matter: white and black give
    // 1.05 / 0.05 = 21, two equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette SecondaryTextContrast::mended(QPalette palette)
{
    // The disabled group keeps its colour as it is.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor ink = palette.color(group, QPalette::WindowText);
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        // One colour serves both backgrounds, so it must pass on each of them.
        const auto readable = [&](const QColor &color) {
            return contrast(color, window) >= wanted && contrast(color, base) >= wanted;
        };
        if (readable(palette.color(group, QPalette::PlaceholderText)))
            continue;
        // As faint as it may be while it reads: the text's colour over the window's.
        QColor chosen = ink;
        // With black text on a white window and base, a share of 0.50 gives about 4.0 and 0.54
        // about 4.59, both too low; 0.56 gives about 4.9 and is taken. If no share passes, the
        // plain text colour stays chosen.
        for (double share = 0.5; share < 1.0; share += 0.02) {
            if (const QColor candidate = mix(ink, window, share); readable(candidate)) {
                chosen = candidate;
                break;
            }
        }
        palette.setColor(group, QPalette::PlaceholderText, chosen);
    }
    return palette;
}

void SecondaryTextContrast::mendApplicationPalette()
{
    const QPalette current = QApplication::palette();
    const QPalette better = mended(current);
    // Setting a palette brings another palette change to the filter, so it is done only when
    // something differs.
    if (better != current)
        QApplication::setPalette(better);
}

void SecondaryTextContrast::install()
{
    ApplicationFilter::installOnce<SecondaryTextContrast>();
    mendApplicationPalette();
}

bool SecondaryTextContrast::eventFilter(QObject *watched, QEvent *event)
{
    // A palette set later (a dark desktop theme) is mended in turn; mending an
    // already readable palette changes nothing, so this ends.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        mendApplicationPalette();
    return false;
}
