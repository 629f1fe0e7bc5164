/*
 * Turns a container's size, an optional separator rectangle and two stored fractions into pane
 * lengths along one axis. layout first picks the axis, then lets a usable separator measured by
 * edgeGaps fix the split, and otherwise falls back to a clamped fraction. Dragging and stepping
 * return new fractions through the same clamp, so both stay within its limits.
 */
#include "LirabelUI/reader/SplitGeometry.h"

#include <algorithm>
#include <cmath>

double SplitGeometry::clampFraction(double value)
{
    // std::clamp would hand NaN back unchanged. Here NaN fails value > 0 and gives 0.25, as does
    // minus infinity, while plus infinity gives 0.8.
    if (!std::isfinite(value))
        return value > 0 ? maximumFraction : minimumFraction;
    return std::clamp(value, minimumFraction, maximumFraction);
}

std::tuple<double, double, double> SplitGeometry::edgeGaps(const QRectF &separator, const QRectF &container)
{
    if (separator.height() >= separator.width())
        return { std::max(0.0, separator.left() - container.left()), separator.width(),
            std::max(0.0, container.right() - separator.right()) };
    return { std::max(0.0, separator.top() - container.top()), separator.height(),
        std::max(0.0, container.bottom() - separator.bottom()) };
}

SplitGeometry SplitGeometry::layout(const std::optional<QRectF> &separator, bool prefersSideBySide,
    bool showsSecondary, double width, double height, double sideBySideFraction, double stackedFraction)
{
    SplitGeometry geometry;
    geometry.isStacked = !prefersSideBySide && width <= height;
    const double length = geometry.isStacked ? height : width;
    if (!showsSecondary) {
        geometry.primaryLength = length;
        geometry.availableLength = length;
        return geometry;
    }
    if (separator) {
        const auto [before, thickness, after] = edgeGaps(*separator, QRectF(0, 0, width, height));
        // The sum test avoids dividing by zero. In a 1000-wide container, a separator from 490 to
        // 510 leaves 490 on each side, a ratio of 0.5, and is used; one from 100 to 120 gives 100
        // / 980, about 0.10, and is ignored.
        if (before + after > 0 && std::min(before, after) / (before + after) >= 0.25) {
            geometry.isStacked = separator->width() > separator->height();
            geometry.primaryLength = before;
            geometry.dividerLength = thickness;
            geometry.availableLength = before + after;
            return geometry;
        }
    }
    const double fraction = geometry.isStacked ? stackedFraction : sideBySideFraction;
    // The floor of 1 keeps the length positive in tiny containers: a length of 1000 leaves 984,
    // one of 10 leaves 1.
    geometry.availableLength = length - dividerThickness > 1 ? length - dividerThickness : 1;
    geometry.primaryLength = clampFraction(fraction) * geometry.availableLength;
    geometry.dividerLength = dividerThickness;
    geometry.isAdjustable = true;
    return geometry;
}

double SplitGeometry::dragged(double origin, double translation, double availableLength)
{
    return clampFraction(origin + translation / std::max(1.0, availableLength));
}

double SplitGeometry::adjusted(double value, bool increment)
{
    return clampFraction(value + (increment ? 0.05 : -0.05));
}

int SplitGeometry::percent(double fraction)
{
    return int(std::trunc(clampFraction(fraction) * 100));
}
