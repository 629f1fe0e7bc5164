#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class VocabularyStore;
struct VocabularyEntry;

// The vocabulary notebook as a sheet: every kept passage with its
// translation and book, newest first; entries are deleted one by one, and
// the whole notebook is exported for Anki, copied to the clipboard or saved
// as a .tsv file.
class VocabularyView : public QDialog
{
    Q_OBJECT
public:
    // Asks where to save the export; an empty path cancels.
    using SavePathChooser = std::function<QString(QWidget *parent, const QString &suggestedName)>;

    explicit VocabularyView(VocabularyStore *vocabulary, QWidget *parent = nullptr);

    // Replaces the file dialog (tests).
    void setSavePathChooser(SavePathChooser chooser);

    // The export menu's two actions.
    void copyExport();
    void saveExport();

    // The line that reports the last export (for tests).
    QString exportReport() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // Gives each row the height its wrapped texts need at the list's width.
    void fitRowHeights();
    QWidget *rowFor(const VocabularyEntry &entry);
    void report(const QString &message, bool failed);

    VocabularyStore *const m_vocabulary;
    SavePathChooser m_chooseSavePath;
    QStackedWidget *m_body = nullptr;
    QListWidget *m_list = nullptr;
    QToolButton *m_exportButton = nullptr;
    QLabel *m_report = nullptr;
};
