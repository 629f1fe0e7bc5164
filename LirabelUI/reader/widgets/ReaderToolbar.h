#pragma once

#include "LirabelUI/narration/ReaderNarration.h"
#include "LirabelUI/reader/BookAnnotation.h"

#include <QSet>
#include <QToolBar>

#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class QToolButton;

// The reader's toolbar: close, translate and highlight the selection, the
// bilingual pane, car mode, digests and listening. Keeps no state: the
// reader hands it what decides which items exist after every change.
class ReaderToolbar : public QToolBar
{
    Q_OBJECT
public:
    struct State {
        bool hasSelection = false;
        bool translateAvailable = true;
        bool bilingualAvailable = true;
        bool showingBilingual = false;
        bool hasTextSource = false;
        bool drivingAvailable = false;
        std::optional<QString> drivingLanguage; // none: the book's own
        bool digestsAvailable = true;
        bool hasNarration = false;
        bool isPreparingNarration = false;
        // The car screen shows over the reader and is the one voice.
        bool carModeShown = false;
        QString bookLanguageTitle;
        QString translationLanguageTitle;
        bool operator==(const State &) const = default;
    };

    enum class Item { close, translate, highlight, bilingual, driving, digests, listen };

    explicit ReaderToolbar(QWidget *parent = nullptr);

    // Shows, hides and enables the items for a state.
    void update(const State &state);
    const State &state() const { return m_state; }

    // The action of an item (its widget's action for the menus).
    QAction *action(Item item) const;
    QToolButton *listenButton() const { return m_listen; }
    QMenu *highlightMenu() const { return m_highlightMenu; }
    QMenu *listenMenu() const { return m_listenMenu; }
    // The car-mode item's "Écouter en" options: "Langue du livre", then the listening languages.
    QMenu *drivingMenu() const { return m_drivingMenu; }
    // The turning indicator the listen control shows while listening is prepared.
    bool showsSpinner() const;

    // Places a widget (the annotation menu) after the highlight menu.
    void addDocumentWidget(QWidget *widget);

signals:
    void closeRequested();
    void translateRequested();
    void highlightRequested(BookAnnotation::Tint tint);
    void bilingualToggled();
    void drivingRequested();
    void drivingLanguageChosen(const std::optional<QString> &language);
    void digestsRequested();
    void listenRequested(ReaderNarration::Language language);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows every item as its icon alone when the items with their labels
    // would not fit the bar's width.
    void fitLabels();
    void relayout();
    // Tab visits the items in the order they sit on the bar.
    void chainTabOrder();
    QToolButton *addMenuButton(const QIcon &icon, const QString &title, QMenu *menu, QAction **action);
    void buildDrivingMenu();
    void updateListenControl();

    State m_state;
    QAction *m_close = nullptr;
    QAction *m_translate = nullptr;
    QAction *m_highlight = nullptr;
    QAction *m_documentItems = nullptr;
    QAction *m_bilingual = nullptr;
    QAction *m_driving = nullptr;
    QAction *m_digests = nullptr;
    QAction *m_listenItem = nullptr;
    QToolButton *m_listen = nullptr;
    QMenu *m_highlightMenu = nullptr;
    QMenu *m_listenMenu = nullptr;
    QAction *m_listenOriginal = nullptr;
    QAction *m_listenTranslation = nullptr;
    QMenu *m_drivingMenu = nullptr;
    QActionGroup *m_drivingOptions = nullptr;
    QTimer *m_spinner = nullptr;
    int m_spinnerAngle = 0;
    // The items showing their icon alone for want of room.
    QSet<QToolButton *> m_bareButtons;
    QIcon m_listenIcon;
};
