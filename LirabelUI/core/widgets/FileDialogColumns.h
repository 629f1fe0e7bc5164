#pragma once

class QFileDialog;

// Qt's own file dialog sizes its detail columns for English headers: the
// French "Dernière modification" came out clipped.
namespace FileDialogColumns {

// Widens each detail column to its header and the dialog to its columns,
// names folders and drives and writes dates in French, names the pickers for screen readers; a dialog the
// desktop draws itself is left as it is.
void fit(QFileDialog *dialog);

} // namespace FileDialogColumns
