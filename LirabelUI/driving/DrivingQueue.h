#pragma once

#include "LirabelUI/driving/DrivingItem.h"

#include <QList>

#include <optional>

// The listening order of driving mode with its cursor. index is 0 for an
// empty list and always names an item otherwise.
struct DrivingQueue {
    QList<DrivingItem> items;
    int index = 0;

    DrivingQueue() = default;
    // Keeps items; the index is clamped into the list (0 when it is empty).
    DrivingQueue(QList<DrivingItem> items, int index);

    // Replaces the items and goes back to the first, with no other check.
    void reset(const QList<DrivingItem> &newItems);

    bool isEmpty() const { return items.isEmpty(); }
    std::optional<DrivingItem> current() const;
    std::optional<DrivingItem> upcoming() const;
    std::optional<DrivingItem> previous() const;
    // The estimated minutes of the items that have some.
    int totalMinutes() const;

    // Moves to the following item; false (and no change) at the last one.
    bool advance();
    // Moves to the item before; false (and no change) at the first one.
    bool goBack();
    // Moves to the first item with that id; no change when none has it.
    void select(const QString &id);

    bool operator==(const DrivingQueue &other) const = default;
};
