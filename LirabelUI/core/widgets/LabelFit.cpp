/*
 * Drops labels from the front of the list until the remaining sum fits: costs of 30, 20 and 10 in
 * a room of 35 lose the first alone, as 30 then remain.
 */
#include "LirabelUI/core/widgets/LabelFit.h"

#include <numeric>

namespace LabelFit {

QList<bool> shown(const QList<int> &costs, int room)
{
    QList<bool> labels(costs.size(), true);
    int needed = std::accumulate(costs.cbegin(), costs.cend(), 0);
    for (qsizetype i = 0; i < costs.size() && needed > room; ++i) {
        labels[i] = false;
        needed -= costs[i];
    }
    return labels;
}

} // namespace LabelFit
