#pragma once

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <vector>

// Sorts items newest first, stably: dateOf gives an item's date, or null for
// an item without one, which counts as the most distant past. The dates are
// read once into keys, and a list already in order is left as it is, so the
// thousands of books of a library sort in well under a millisecond.
template <typename T, typename DateOf> void sortNewestFirst(QList<T> &items, DateOf dateOf)
{
    struct Key {
        bool dated;
        qint64 msecs;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QDateTime *date = dateOf(std::as_const(items)[i]);
        if (date && !date->isValid()) {
            // Invalid dates have no instant to compare: QDateTime's own order decides.
            std::stable_sort(items.begin(), items.end(), [&dateOf](const T &a, const T &b) {
                const QDateTime *first = dateOf(a);
                const QDateTime *second = dateOf(b);
                if (!second)
                    return first != nullptr;
                return first && *first > *second;
            });
            return;
        }
        keys.push_back(Key { date != nullptr, date ? date->toMSecsSinceEpoch() : 0, i });
    }
    const auto newer = [](const Key &a, const Key &b) { return a.dated && (!b.dated || a.msecs > b.msecs); };
    if (std::is_sorted(keys.cbegin(), keys.cend(), newer))
        return;
    std::stable_sort(keys.begin(), keys.end(), newer);
    QList<T> sorted;
    sorted.reserve(items.size());
    if (items.isDetached()) {
        for (const Key &key : keys)
            sorted.append(std::move(items[key.index]));
    } else {
        for (const Key &key : keys)
            sorted.append(std::as_const(items)[key.index]);
    }
    items = std::move(sorted);
}
