/*
 * Makes the announcement on the sheet's parent, or on the sheet when it has none, then hands its
 * ownership to the sheet.
 */
#include "LirabelUI/core/widgets/SheetAnnouncement.h"

#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"

#include <QWidget>

namespace SheetAnnouncement {

SpokenAnnouncement *make(QWidget *sheet)
{
    QWidget *under = sheet->parentWidget() ? sheet->parentWidget() : sheet;
    auto *announcement = new SpokenAnnouncement(under);
    announcement->setParent(sheet);
    return announcement;
}

} // namespace SheetAnnouncement
