#pragma once

#include "LirabelUI/reader/PageDrawing.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class PDFMarkupStore;
class PdfView;
class QPushButton;
class SignatureStore;

// The book's page drawings over the pages of a PdfView, and, while page
// drawing is on, freehand strokes on the page under the pointer with a small
// palette: colours, undo, clear the page, place or keep the signature, done.
// Each stroke is written to the drawing store at once; one that cannot be
// written is taken off the page again.
class PDFMarkupPresentation : public QWidget
{
    Q_OBJECT
public:
    PDFMarkupPresentation(PdfView *view, qint64 bookID, PDFMarkupStore *store, SignatureStore *signatures);

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);

    // The drawing of a page as stored (empty when there is none).
    PageDrawing drawing(int page) const;

    // Adds a stroke (page points) to a page's drawing and stores it.
    void addStroke(int page, const PageDrawing::Stroke &stroke);
    // Removes the last stroke of the page on screen.
    void undo();
    // Removes the drawing of the page on screen.
    void clearPage();
    // Places the stored signature at the bottom right of the page on screen.
    void placeSignature();
    // Keeps the drawing of the page on screen as the signature.
    void saveAsSignature();
    // Forgets what was read from the store (after the book's drawings were deleted).
    void reload();

    // Whether the drawings are painted: they hide with the other annotations.
    bool areDrawingsShown() const { return m_drawingsShown; }
    void setDrawingsShown(bool shown);

    QWidget *palette() const { return m_palette; }

signals:
    void presentedChanged(bool presented);
    // A page's drawing was written, undone or cleared, or the store was read again.
    void drawingsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void store(int page);
    void listMarkedPages();
    void updateButtons();
    int shownPage() const;

    QPointer<PdfView> m_view;
    qint64 m_bookID;
    QPointer<PDFMarkupStore> m_store;
    QPointer<SignatureStore> m_signatures;
    bool m_presented = false;
    bool m_drawingsShown = true;
    QColor m_color = Qt::black;
    mutable QHash<int, PageDrawing> m_drawings;
    // The pages with a drawing file, listed once: a page turned to without
    // one is not looked for on disk.
    QSet<int> m_marked;
    std::optional<std::pair<int, PageDrawing::Stroke>> m_stroke;
    QWidget *m_palette = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_sign = nullptr;
    QPushButton *m_keepSignature = nullptr;
};
