#pragma once

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class PdfView;

// What a screen reader sees of a PdfView: a document whose text is the text
// of the page shown, with the keyboard caret, the selection on that page and
// each character's place on screen. It follows page changes, the caret and
// the selection with the matching accessibility events.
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
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    PdfView *view() const;
    // The selection's range on the page shown; none when it has no part there.
    bool selectedRange(int *from, int *to) const;
};
