/*
 * Moves a zoom factor along a fixed ascending list of steps or limits it to the allowed range,
 * leaving the fit as it was.
 */
#include "LirabelPlatform/pdf/PdfZoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The steps of every desktop viewer: fine near the fit, coarse beyond.
constexpr std::array steps { 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0 };
// Keeps a factor that is a rounding error below a step from landing on that same step.
constexpr double tolerance = 0.001;

} // namespace

PdfZoom PdfZoom::clamped() const
{
    return PdfZoom { fit, std::isfinite(factor) ? std::clamp(factor, minimumFactor, maximumFactor) : 1.0 };
}

PdfZoom PdfZoom::zoomedIn() const
{
    // A factor between steps goes to its neighbour: 1.3 becomes 1.5 here, 1.25 in zoomedOut.
    for (double step : steps) {
        if (step > factor + tolerance)
            return PdfZoom { fit, step };
    }
    return *this;
}

PdfZoom PdfZoom::zoomedOut() const
{
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it < factor - tolerance)
            return PdfZoom { fit, *it };
    }
    return *this;
}
