#pragma once

#include <QString>

// What a prepared driving queue holds, for the car-mode offer and its summary.
struct DrivingReadiness {
    int itemCount = 0;
    int digestCount = 0;
    bool includesBook = false;
    int totalMinutes = 0;

    // The localized one-line summary ("2 résumés et le livre, environ 10 min — …").
    QString summary() const;

    bool operator==(const DrivingReadiness &) const = default;
};
