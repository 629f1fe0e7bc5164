#pragma once

#include "LirabelPlatform/translation/ApertiumRoutes.h"

#include <QString>
#include <QStringList>

#include <optional>

// The Apertium pairs Debian 12 packages, with the directions each one
// installs, so that a missing pair is met with the names of packages that
// exist: one that links the two languages, or the one or two that link them
// through a third language, counting the pairs already installed.
class ApertiumPackages
{
public:
    // What to install for a route between two languages.
    struct Advice {
        QStringList packages; // one or two, in the order the route runs
        QString through; // the Apertium name of the language a chained route passes by
        bool operator==(const Advice &) const = default;
    };

    // What to install so that text goes from one Apertium language to
    // another, with the pairs in installed; none when Debian has no pair, or
    // chain of two, that carries it.
    static std::optional<Advice> advice(
        const QString &from, const QString &to, const ApertiumRoutes &installed);
};
