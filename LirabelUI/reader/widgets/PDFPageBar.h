#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PDFController;
class PdfZoomActions;
class QAction;
class QHBoxLayout;
class QSlider;
class QSpinBox;
class QToolButton;

// The bar under the page: previous and next page, a slider through the book
// and "Page x sur y", whose number can be typed (Enter goes there). While
// the slider is dragged only the page number follows it; the document moves
// when the drag ends. Every control takes the focus from the Tab key.
class PDFPageBar : public QWidget
{
    Q_OBJECT
public:
    // onMoved runs after the bar itself moved the document (end of a drag,
    // a slider key); onDraw, when given, adds the page-drawing button.
    PDFPageBar(PDFController *controller, std::function<void()> onMoved, std::function<void()> onDraw = {},
        QWidget *parent = nullptr);

    // The slider's page while it is dragged, none otherwise.
    std::optional<double> scrubbing() const { return m_scrubbing; }

    // "Page x sur y" for a zero-based page index.
    static QString pageText(int pageIndex, int pageCount);

    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *drawButton() const { return m_draw; }
    QSlider *slider() const { return m_slider; }
    // "Page x sur y", the number editable.
    QSpinBox *pageField() const { return m_pageField; }
    // "Aller à la page" (Ctrl+G); the reader adds it where its key should work.
    QAction *goToPageAction() const { return m_goToPage; }

    // Puts the focus in the page number, selected for typing over.
    void focusPageField();

    // Adds the zoom buttons after the page buttons.
    void addZoomButtons(const PdfZoomActions &actions);

    // Re-reads the controller's page and page count.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sliderValueChanged(int value);
    void dragEnded();
    void updateLabel();
    void pageTyped(int pageNumber);
    // Forgets a number typed but not entered and gives the keys back to the page.
    void cancelTyping();

    QPointer<PDFController> m_controller;
    std::function<void()> m_onMoved;
    std::optional<double> m_scrubbing;
    bool m_updating = false;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_draw = nullptr;
    QSlider *m_slider = nullptr;
    QSpinBox *m_pageField = nullptr;
    QHBoxLayout *m_row = nullptr;
    QAction *m_goToPage = nullptr;
};
