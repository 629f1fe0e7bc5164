#include "LirabelUI/core/widgets/FileDialogColumns.h"

#include "LirabelLocalization/L10n.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

// Qt's French translations lack its Qt 6 type names of folders and drives.
class FrenchFileTypes : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return L10n::string(QStringLiteral("Lecteur"));
        if (info.isDir())
            return L10n::string(QStringLiteral("Dossier"));
        return QFileIconProvider::type(info);
    }
};

// Qt writes the dates of its file list in the system's locale: "17 Dec 2026"
// under an English or C desktop, in a French window.
class FrenchFileDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() != dateColumn)
            return QIdentityProxyModel::data(index, role);
        const QDateTime modified = files->lastModified(mapToSource(index));
        return modified.isValid() ? L10n::locale().toString(modified, QLocale::ShortFormat) : QString();
    }

private:
    static constexpr int dateColumn = 3; // Qt's fourth column, "Date Modified"
};

} // namespace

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
    static FrenchFileTypes types;
    dialog->setIconProvider(&types);
    dialog->setProxyModel(new FrenchFileDates(dialog));
    QHeaderView *header = view->header();
    int columns = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        header->resizeSection(
            section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
        columns += header->sectionSize(section);
    }
    // Once shown, what lies around the view is known: the dialog grows by
    // what the columns lack.
    QTimer::singleShot(0, dialog, [dialog, view, columns] {
        const int lacking
            = columns + view->verticalScrollBar()->sizeHint().width() - view->viewport()->width();
        if (lacking > 0)
            dialog->resize(dialog->width() + lacking, dialog->height());
    });
}

} // namespace FileDialogColumns
