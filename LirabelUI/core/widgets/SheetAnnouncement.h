#pragma once

class QWidget;
class SpokenAnnouncement;

// The spoken announcements of a sheet over a window. A screen reader reads
// the whole dialog around a notice before the notice itself, so the sheet's
// are said in the window under it; they go with the sheet.
namespace SheetAnnouncement {

// An announcement owned by sheet, said in the window of sheet's parent (in
// the sheet itself when it has none).
SpokenAnnouncement *make(QWidget *sheet);

} // namespace SheetAnnouncement
