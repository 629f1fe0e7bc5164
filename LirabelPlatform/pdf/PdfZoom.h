#pragma once

// How large the pages are drawn: fitted automatically (the whole page in a
// paginated view, the width in a continuous one) or to the view's width,
// times a factor the reader chose with the zoom keys.
struct PdfZoom {
    enum class Fit { Automatic, Width };

    Fit fit = Fit::Automatic;
    double factor = 1.0;

    bool operator==(const PdfZoom &) const = default;

    static constexpr double minimumFactor = 0.5;
    static constexpr double maximumFactor = 4.0;

    // The same zoom with its factor inside the range (1 when it is not a number).
    PdfZoom clamped() const;

    // The next larger or smaller step; the same zoom at the end of the range.
    PdfZoom zoomedIn() const;
    PdfZoom zoomedOut() const;
};
