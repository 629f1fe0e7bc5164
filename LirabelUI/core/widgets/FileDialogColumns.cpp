#include "LirabelUI/core/widgets/FileDialogColumns.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace FileDialogColumns {

void fit(QFileDialog *dialog)
{
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    // Qt's pickers are not their labels' buddies: a screen reader had no name for them.
    for (const auto &[comboName, labelName] :
        { std::pair { "lookInCombo", "lookInLabel" }, std::pair { "fileTypeCombo", "fileTypeLabel" } }) {
        auto *combo = dialog->findChild<QComboBox *>(QLatin1String(comboName));
        auto *label = dialog->findChild<QLabel *>(QLatin1String(labelName));
        if (combo && label && combo->accessibleName().isEmpty())
            combo->setAccessibleName(
                label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed());
    }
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
