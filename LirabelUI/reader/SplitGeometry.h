#pragma once

#include <QRectF>

#include <optional>
#include <tuple>

// Where the two panes of the split reader go along the split axis (the
// horizontal one side by side, the vertical one when stacked).
struct SplitGeometry {
    bool isStacked = false;
    double primaryLength = 0;
    double dividerLength = 0;
    bool isAdjustable = false;
    double availableLength = 0;

    bool operator==(const SplitGeometry &) const = default;

    static constexpr double minimumFraction = 0.25;
    static constexpr double maximumFraction = 0.8;
    static constexpr double dividerThickness = 16;

    // The nearest fraction within 0.25 … 0.8.
    static double clampFraction(double value);

    // The layout of a width × height container; a separator, when given and
    // placed well inside, decides the split instead of the fractions.
    static SplitGeometry layout(const std::optional<QRectF> &separator, bool prefersSideBySide,
        bool showsSecondary, double width, double height, double sideBySideFraction, double stackedFraction);

    // Space before a separator, its thickness and space after it, across the separator.
    static std::tuple<double, double, double> edgeGaps(const QRectF &separator, const QRectF &container);

    // The new fraction after dragging translation points from origin.
    static double dragged(double origin, double translation, double availableLength);
    // The fraction after one accessibility step up (increment) or down.
    static double adjusted(double value, bool increment);
    // The percentage the divider announces (truncated).
    static int percent(double fraction);
};
