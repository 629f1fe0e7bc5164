#pragma once

#include <QList>

// True when b is the very list value a was taken from: one buffer, same size.
// A QList is shared on copy and copied before any change while shared, so a
// cache that keeps a copy of its source list learns of every change this way.
template <typename T> bool isSameList(const QList<T> &a, const QList<T> &b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}
