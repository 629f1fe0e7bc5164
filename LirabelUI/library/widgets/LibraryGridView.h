#pragma once

#include <QListView>

class LibraryGridModel;
class QTimer;

// The library grid: cards laid out in rows that follow the width. After each
// scroll, resize or change of rows it works out which rows are visible and
// asks the model to prepare them and the library for the next page when the
// last of them is near the end; nothing is started from painting.
class LibraryGridView : public QListView
{
    Q_OBJECT

public:
    explicit LibraryGridView(QWidget *parent = nullptr);

    void setGridModel(LibraryGridModel *model);
    // The first and last rows that intersect the viewport; (-1, -1) when none.
    std::pair<int, int> visibleRows() const;

signals:
    // The visible rows changed (after coalescing); last is the last visible row.
    void visibleRangeChanged(int first, int last);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Puts the keys on the first book when the grid has them and is on none.
    void landOnABook();
    void scheduleRangeCheck();
    void checkRange();

    LibraryGridModel *m_model = nullptr;
    QTimer *m_rangeTimer;
    bool m_painted = false;
    bool m_rangeAfterPaint = false;
};
