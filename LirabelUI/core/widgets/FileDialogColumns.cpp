#include "LirabelUI/core/widgets/FileDialogColumns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace FileDialogColumns {

void fit(QFileDialog *dialog)
{
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    int columns = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        header->resizeSection(
            section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
        columns += header->sectionSize(section);
    }
    // The view's share of the dialog: what the side bar and margins leave it.
    const int around = std::max(0, dialog->sizeHint().width() - view->sizeHint().width());
    const int wanted
        = columns + around + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth();
    if (dialog->width() < wanted)
        dialog->resize(wanted, dialog->height());
}

} // namespace FileDialogColumns
