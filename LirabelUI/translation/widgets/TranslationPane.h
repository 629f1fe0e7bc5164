#pragma once

#include "LirabelPlatform/translation/OnDeviceTranslator.h"
#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/translation/PassageEngine.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class BilingualPage;
class LanguageMenu;
class PaneNoticeBar;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TranslationPaneController;

// The secondary pane of the reader's split layout: the passage being read or
// listened to, one row per sentence, in the translation language, kept
// translated on the device as the passage or the language changes. It marks
// the sentence being spoken and keeps it in view. The reader owns the page,
// stores the language the pane asks for and rebuilds the passage on request.
class TranslationPane : public QWidget
{
    Q_OBJECT
public:
    TranslationPane(
        BilingualPage *page, std::shared_ptr<OnDeviceTranslator> translator, QWidget *parent = nullptr);
    ~TranslationPane() override;

    TranslationPaneController *controller() const;

    // Plugs in a second engine, offered as "Traduire tout le livre".
    void setPassageEngine(std::unique_ptr<PassageEngine> engine);

    // The sentence being spoken (with its translation while the narration
    // reads the translation); none when nothing is narrated.
    void setNarrationFocus(const std::optional<NarrationFocus> &focus);

    // The row widget of a row id (for tests), or null.
    QLabel *rowLabel(int id) const;

    QSize sizeHint() const override;

signals:
    // The user picked a language: the reader stores it and switches the page.
    void languageSelected(const QString &code);
    // The user asked for the passage to be rebuilt.
    void refreshRequested();

protected:
    // A row's tooltip: its original sentence, as text.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildBody();
    void rebuildRows();
    void updateRowTexts();
    void updateHeader();
    void updateBody();
    // The bar above the rows: the notice last given, else the page's failure.
    void updateNotice();
    void showNotice(const QString &text);
    // No row yet, and a passage on its way.
    bool awaitingRows() const;
    void markSpokenRow();

    BilingualPage *const m_page;
    TranslationPaneController *m_controller;
    std::optional<NarrationFocus> m_focus;
    std::optional<int> m_spokenRow;

    QToolButton *m_languageButton = nullptr;
    LanguageMenu *m_languageMenu = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_doneMark = nullptr;
    QToolButton *m_actionsButton = nullptr;
    QAction *m_retranslateAction = nullptr;
    QAction *m_wholeBookAction = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    PaneNoticeBar *m_notice = nullptr;
    bool m_showingNotice = false;
    QHash<int, QLabel *> m_rowLabels;
};
