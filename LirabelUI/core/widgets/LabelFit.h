#pragma once

#include <QList>

// Which buttons of a toolbar keep their labels beside their icons: all while
// the room allows, else they give them up one at a time, in an order of the
// toolbar's choosing (the plainest icon first), until the rest fit. Labels
// are never all taken away for want of room for one of them.
namespace LabelFit {

// costs: what each label adds to its button's width, in the order the
// labels are given up; room: the width left once every button shows its
// icon alone. One flag per label, true where it shows.
QList<bool> shown(const QList<int> &costs, int room);

} // namespace LabelFit
