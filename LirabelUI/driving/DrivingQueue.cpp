/*
 * Moves a cursor over a list of items and reads the items around it. The moves refuse to leave the
 * list and the readers return nullopt outside it, so callers need no bounds check of their own.
 */
#include "LirabelUI/driving/DrivingQueue.h"

#include <algorithm>

DrivingQueue::DrivingQueue(QList<DrivingItem> list, int start)
    : items(std::move(list))
{
    // With 3 items, a start of 9 gives 2 and -4 gives 0. The empty list is handled apart because
    // std::clamp requires a lower bound no greater than the upper one.
    index = items.isEmpty() ? 0 : std::clamp(start, 0, int(items.size()) - 1);
}

void DrivingQueue::reset(const QList<DrivingItem> &newItems)
{
    items = newItems;
    index = 0;
}

std::optional<DrivingItem> DrivingQueue::current() const
{
    if (index >= 0 && index < items.size())
        return items.at(index);
    return std::nullopt;
}

std::optional<DrivingItem> DrivingQueue::upcoming() const
{
    if (index + 1 >= 0 && index + 1 < items.size())
        return items.at(index + 1);
    return std::nullopt;
}

std::optional<DrivingItem> DrivingQueue::previous() const
{
    if (index >= 1 && index - 1 < items.size())
        return items.at(index - 1);
    return std::nullopt;
}

int DrivingQueue::totalMinutes() const
{
    int total = 0;
    for (const DrivingItem &item : items)
        total += item.estimatedMinutes.value_or(0);
    return total;
}

bool DrivingQueue::advance()
{
    // Also covers the empty list, where 0 + 1 >= 0 holds.
    if (index + 1 >= items.size())
        return false;
    ++index;
    return true;
}

bool DrivingQueue::goBack()
{
    if (index < 1)
        return false;
    --index;
    return true;
}

void DrivingQueue::select(const QString &id)
{
    const auto found
        = std::find_if(items.cbegin(), items.cend(), [&](const DrivingItem &item) { return item.id == id; });
    if (found != items.cend())
        index = int(found - items.cbegin());
}
