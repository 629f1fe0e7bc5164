#pragma once

#include "LirabelPlatform/pdf/PageReading.h"

#include <QPair>

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class PdfView;
class PdfViewReading;

// What a screen reader sees of a PdfView: a document named after the page
// and the book, whose text is the page shown as it reads (see PageReading),
// with the keyboard caret, the selection on that page, each character's
// place on screen and the highlights as runs of their own colour.
// PdfViewReading keeps that text and tells assistive technology of changes.
class PdfViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PdfViewAccessible(PdfView *view);

    // Registers the factory that gives every PdfView this interface; runs once.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
        int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    PdfView *view() const;
    PdfViewReading *tracker() const;
    const PageReading &reading() const;
    // The range of the unit holding offset, as the three text*Offset calls share it.
    QString unitText(QPair<int, int> range, int *startOffset, int *endOffset) const;
    // The selection's range on the page shown; none when it has no part there.
    bool selectedRange(int *from, int *to) const;
};
