#pragma once

#include "LirabelPlatform/pdf/PageReading.h"
#include "LirabelPlatform/pdf/PageText.h"
#include "LirabelPlatform/pdf/PdfPageLayout.h"
#include "LirabelPlatform/pdf/PdfSelection.h"
#include "LirabelPlatform/pdf/PdfTileCache.h"
#include "LirabelPlatform/pdf/PdfZoom.h"
#include "LirabelUI/reader/widgets/pdfview/PdfPagePainter.h"
#include "LirabelUI/reader/widgets/pdfview/PdfTextCursor.h"

#include <QAbstractScrollArea>
#include <QColor>

#include <memory>
#include <optional>

class PdfDocument;
class PdfRenderScheduler;
class PdfViewInput;
class PdfZoomActions;

// Shows a PDF document: pages rendered in tiles on a worker thread (what to
// render is PdfRenderScheduler's, how a page is drawn PdfPagePainter's), one
// page at a time or all pages in a continuous column, zoomed or fitted, text
// selection by line across pages with the mouse or from a keyboard caret,
// and transient marks such as the spoken sentence. Links, launch actions and
// scripts of the document are never run.
//
// The keys, the mouse, the wheel and the focus act on it through
// PdfViewInput; its zoom actions (zoomActions()) zoom with Ctrl++ (or
// Ctrl+=), Ctrl+− and Ctrl+0.
class PdfView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class DisplayMode { SinglePage, SinglePageContinuous };
    enum class DisplayDirection { Horizontal, Vertical };

    explicit PdfView(QWidget *parent = nullptr);
    ~PdfView() override;

    // Shows a document (none clears the view) from its first page.
    void setDocument(std::shared_ptr<PdfDocument> document);
    PdfDocument *document() const { return m_document.get(); }
    std::shared_ptr<PdfDocument> sharedDocument() const { return m_document; }

    // Pages one at a time, or a continuous column; the page shown stays.
    void setDisplayMode(DisplayMode mode);
    DisplayMode displayMode() const { return m_mode; }

    // Kept for the reader's settings; pages are always laid out in a column.
    void setDisplayDirection(DisplayDirection direction) { m_direction = direction; }
    DisplayDirection displayDirection() const { return m_direction; }

    // The colour around the pages.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }

    // How large pages are drawn; a change keeps the spot in the middle of the view in place.
    PdfZoom zoom() const { return m_zoom; }
    void setZoom(PdfZoom zoom);
    // The same, keeping the page point under anchor (a viewport point) in place.
    void setZoomAround(PdfZoom zoom, QPoint anchor);
    void zoomIn() { setZoom(m_zoom.zoomedIn()); }
    void zoomOut() { setZoom(m_zoom.zoomedOut()); }
    // Back to the automatic fit of the display mode.
    void resetZoom() { setZoom(PdfZoom()); }
    // Pages fitted to the view's width (or back to the automatic fit), at factor 1.
    void setFitWidth(bool fitWidth);

    // The keyboard caret: shown (only while the view has focus) once asked
    // for; it sits on the page shown.
    bool isCaretShown() const { return m_cursor.isShown(); }
    void setCaretShown(bool shown);
    PdfTextPosition caret() const { return m_cursor.caret(); }
    // Moves the caret to a position of the page shown, bringing it into view.
    // With extend the selection runs from its anchor (or the caret before
    // the move) to it; otherwise the selection is dropped and the anchor moves too.
    void setCaretPosition(int offset, bool extend = false);
    // Moves the caret to a position of any page, the page turning with it:
    // a page reached this way follows the reading (the caret moved on from
    // the page before, or a screen reader reading on), not a page the reader
    // turned.
    void moveCaretTo(PdfTextPosition position, bool extend = false);
    // Brings a rectangle of a page (points; a null one: the page) into view,
    // following the reading as moveCaretTo does.
    void followReading(int page, const QRectF &rect);
    // True when the page shown was last reached by following the reading.
    bool shownPageFollowsReading() const { return m_shownPageFollowsReading; }
    // Selects the whole text of the page shown (Ctrl+A).
    void selectPage();
    // After the mouse selected from anchor to caret on the page shown: the
    // caret at the moving end, so that Shift+arrows go on from there.
    void placeCaretAfterMouse(PdfTextPosition anchor, PdfTextPosition caret);

    // How a screen reader's sentences are cut in the text it reads; without
    // one, Unicode's sentences.
    void setSentenceCutter(PageReading::SentenceCutter cutter) { m_sentenceCutter = std::move(cutter); }
    const PageReading::SentenceCutter &sentenceCutter() const { return m_sentenceCutter; }

    // The text of the page shown, empty while it is not read yet.
    PageText shownPageText() const;

    // The zero-based page shown; -1 without a document or pages.
    int currentPage() const;

    // Shows a page (ignored when there is no such page); emits pageChanged on a change.
    void goToPage(int index);

    // Brings a rectangle of a page (points) into view.
    void scrollToRect(int page, const QRectF &rect);

    // Sets the transient mark and brings it into view (without rects, its
    // page). A page shown this way was reached by following the mark (the
    // sentence read aloud moving on), not turned by the reader.
    void followTransientMark(int page, const QList<QRectF> &rects, const QColor &color);
    // True when the page shown was last reached by following the mark.
    bool shownPageFollowsMark() const { return m_shownPageFollowsMark; }

    // The current selection; none when nothing is selected.
    std::optional<PdfSelection> currentSelection() const { return m_cursor.selection(); }

    // Replaces the selection (an empty one clears it); emits selectionChanged on a change.
    void setSelection(const std::optional<PdfSelection> &selection);
    void clearSelection() { setSelection(std::nullopt); }

    // A highlight of the view only, not written anywhere: rects in page points.
    void setTransientMark(int page, const QList<QRectF> &rects, const QColor &color);
    void clearTransientMark();
    // The page of the transient mark (-1 without one) and its rectangles.
    int transientMarkPage() const { return m_mark.page; }
    QList<QRectF> transientMarkRects() const { return m_mark.rects; }
    QColor transientMarkColor() const { return m_mark.color; }

    // The page under a point of the viewport, -1 when none; with nearest, the closest page.
    int pageAt(QPoint viewportPoint, bool nearest = false) const;

    // A viewport point in a page's points (top-left origin), and a page rectangle in the viewport.
    QPointF mapToPage(int page, QPoint viewportPoint) const;
    QRectF mapFromPage(int page, const QRectF &pageRect) const;

    // Drops the rendering of a page after its annotations changed.
    void annotationsChanged(int page);

    // The layout in use (for tests and the bridge).
    const PdfPageLayout &layout() const { return m_layout; }

    // True while no tile of the visible pages is waiting to be rendered.
    bool isRenderingComplete() const;

    // True when every tile of a page is rendered at the scale it would be
    // shown at now, so showing it waits for nothing. Once the visible pages
    // are drawn, the page before and the page after them are rendered ahead.
    bool isPageReady(int page) const;

    // The rendered tiles kept: the pages around those on screen only.
    const PdfTileCache &tileCache() const;

    // The zoom commands, with their keys; they work while the focus is in
    // the view, and in any widget they are added to as well.
    PdfZoomActions *zoomActions() const { return m_zoomActions; }

signals:
    // The current page changed.
    void pageChanged();
    // The selection changed (set, extended or cleared).
    void selectionChanged();
    // A press and release without a drag, at a viewport point; reported
    // once no second click can make it a double-click.
    void clicked(QPoint viewportPoint);
    // A paint drew every visible tile.
    void renderingComplete();
    // The zoom changed.
    void zoomChanged();
    // The caret moved or was shown or hidden.
    void caretChanged();
    // The text of the page shown became readable, or another page is shown.
    void shownTextChanged();
    // The annotations of the page shown changed.
    void shownAnnotationsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Lays the pages out again; the page point under anchor (a viewport
    // point, by default the top middle in a continuous view and the middle
    // of a paginated one) stays under it.
    void relayout(std::optional<QPoint> anchor = std::nullopt);
    QSize fitArea() const;
    // Tells the scheduler what is on screen now.
    void viewMoved();
    // Sets the vertical scroll bar without taking the page under it as the one read.
    void scrollTo(int y);
    // Repaints the selection and tells of it.
    void selectionDidChange();
    void followShownPage();
    void paintFocusFrame(QPainter &painter);
    void setCurrentPage(int index);
    void updateCurrentPageFromScroll();
    QPointF toContent(QPoint viewportPoint) const;
    QRectF visibleContent() const;
    void tileArrived(int page);

    std::shared_ptr<PdfDocument> m_document;
    QList<QSizeF> m_pageSizes;
    PdfPageLayout m_layout;
    DisplayMode m_mode = DisplayMode::SinglePage;
    DisplayDirection m_direction = DisplayDirection::Horizontal;
    QColor m_background = QColor(235, 235, 235);
    int m_currentPage = 0;
    bool m_scrollingProgrammatically = false;
    bool m_followingMark = false;
    bool m_shownPageFollowsMark = false;
    bool m_followingReading = false;
    bool m_shownPageFollowsReading = false;
    PageReading::SentenceCutter m_sentenceCutter;
    PdfZoom m_zoom;
    PdfTextCursor m_cursor;
    bool m_shownTextReady = false;

    std::unique_ptr<PdfRenderScheduler> m_scheduler;
    PdfViewInput *m_input = nullptr;
    PdfZoomActions *m_zoomActions = nullptr;
    PdfTransientMark m_mark;
};
