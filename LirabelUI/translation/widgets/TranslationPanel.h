#pragma once

#include <QDialog>

class LanguageMenu;
class QLabel;
class SpokenAnnouncement;
class QPushButton;
class QToolButton;
class QWidget;
class SentenceTranslator;
class VocabularyStore;

// The sheet over the reader that shows the translation of the selected
// passage: what the shared sentence translator is doing (translating, the
// translation, or why it refused), a line on the device's translation model,
// another target language, and keeping the passage in the vocabulary
// notebook. It runs no translation itself; closing it resets the translator.
class TranslationPanel : public QDialog
{
    Q_OBJECT
public:
    TranslationPanel(SentenceTranslator *translator, VocabularyStore *vocabulary, qint64 bookID,
        const QString &bookTitle, QWidget *parent = nullptr);

    // True once the passage shown was added to the notebook from this panel.
    bool saved() const;

    // Picks a target language as the menu does (for tests and shortcuts).
    void selectLanguage(const QString &code);

    // Keeps the passage shown with its translation in the notebook.
    void addToVocabulary();

    // Resets the translator and closes.
    void closePanel();

signals:
    // A language was picked: the reader stores it as the translation language.
    void languageSelected(const QString &code);

protected:
    void done(int result) override;

private:
    QWidget *buildToolbar();
    void update();
    void updateAddButton();
    void updateStatusLine();
    void announceResult();

    SentenceTranslator *const m_translator;
    VocabularyStore *const m_vocabulary;
    const qint64 m_bookID;
    const QString m_bookTitle;
    bool m_saved = false;

    QToolButton *m_languageButton = nullptr;
    LanguageMenu *m_languageMenu = nullptr;
    QWidget *m_sourceBlock = nullptr;
    QLabel *m_sourceText = nullptr;
    QWidget *m_translatingBlock = nullptr;
    QWidget *m_doneBlock = nullptr;
    QLabel *m_languageCaption = nullptr;
    QLabel *m_translationText = nullptr;
    QWidget *m_cacheNote = nullptr;
    QWidget *m_failedBlock = nullptr;
    QLabel *m_failureText = nullptr;
    QPushButton *m_addButton = nullptr;
    QLabel *m_saveFailure = nullptr; // the last addition did not reach the file
    QLabel *m_statusLine = nullptr;
    // Speaks the translation, or why there is none, when it arrives.
    SpokenAnnouncement *m_announcement = nullptr;
    QString m_announced;
};
