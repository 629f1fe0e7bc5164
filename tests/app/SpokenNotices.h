#pragma once

#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"

#include <QStringList>
#include <QWidget>

// What a window's spoken announcements said last: what a screen reader was
// told without the focus moving.
namespace AppTestSupport {

// The last text of every announcement made under root, root's own included.
inline QStringList spokenUnder(const QWidget *root)
{
    QStringList said;
    for (const SpokenAnnouncement *announcement : root->findChildren<SpokenAnnouncement *>()) {
        if (!announcement->text().isEmpty())
            said << announcement->text();
    }
    return said;
}

} // namespace AppTestSupport
