#pragma once

#include "LirabelUI/library/LibraryBook.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMessageBox;
class QWidget;
class UnifiedLibrary;

// The user's way into the on-device library: the two importer entries (files,
// or the folder of an audiobook), the file dialog each opens, and the alert
// that tells of a failed import until the user dismisses it. A file already
// in the library is told with a button that leads to its book. The picker is
// window-modal over the screen given; the alert over whatever is open on it
// (a book's sheet, its reader), which it never hides behind the library.
// The books a pick added are told once they are in.
class LibraryImporter : public QObject
{
    Q_OBJECT

public:
    // An importer into library (kept by the caller) whose dialogs open over screen, its parent.
    LibraryImporter(UnifiedLibrary *library, QWidget *screen);

    // Adds the two importer entries to menu; returns the files entry.
    QAction *addEntries(QMenu *menu);
    // Imports picked files and folders.
    void importPaths(const QStringList &paths);

signals:
    // The user asked for the book that already holds a file they imported again.
    void bookRequested(const LibraryBook &book);
    // The books a pick in the file dialog added, once the last is in.
    void pickedBooksImported(const QList<LibraryBook> &books);

private:
    // Opens the file dialog in mode (a QFileDialog::FileMode).
    void openPicker(const QString &title, int mode);
    void showFailure();

    UnifiedLibrary *m_library;
    QWidget *m_screen;
    QPointer<QMessageBox> m_alert;
    // What the file dialog picked, for each import still under way.
    QList<QStringList> m_picks;
};
