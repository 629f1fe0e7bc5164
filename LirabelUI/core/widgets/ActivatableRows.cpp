/*
 * Gives an item view an accessible interface made of its rows, and announces the current row when
 * the view takes the focus. install() marks the view with its name column, which the factory reads
 * to build a RowListAccessible; that one makes a RowAccessible for a row when it is first asked
 * for and caches its id. A row holds only the view and its number, and reads text, place and state
 * afresh from them at each call. Changes to the model's rows empty the cache, so a row number is
 * not reused for another item under an old interface.
 */
#include "LirabelUI/core/widgets/ActivatableRows.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>
#include <utility>

namespace {

const char *const nameColumnProperty = "lirabelActivatableRowsNameColumn";

// Rows are counted under the view's root index, so a view showing one branch of a model numbers
// that branch from 0; a missing view or model gives an invalid index.
QModelIndex indexAt(const QAbstractItemView *view, int row, int column = 0)
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    return model ? model->index(row, column, view->rootIndex()) : QModelIndex();
}

int rowCount(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    return model ? model->rowCount(view->rootIndex()) : 0;
}

// One row: named by its text, placed where it is painted, pressed as Enter;
// the controls of a widget drawn in it (the view's index widget) are its
// children, so a screen reader reaches them through the row.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowAccessible(QAbstractItemView *view, int row, int nameColumn)
        : m_view(view)
        , m_row(row)
        , m_nameColumn(nameColumn)
    {
    }

    // A tool may hold this interface after the view is gone or the model has shrunk; the QPointer
    // covers the first and the row count the second.
    bool isValid() const override { return m_view && m_row < rowCount(m_view); }
    // A row has no QObject of its own, which is why indexOfChild() of the list recognises it by
    // its type and not by its object.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int index) const override
    {
        // The drawn widget itself is skipped: its controls appear as direct children of the row.
        QAccessibleInterface *drawn = drawnWidget();
        return drawn ? drawn->child(index) : nullptr;
    }
    int childCount() const override
    {
        QAccessibleInterface *drawn = drawnWidget();
        return drawn ? drawn->childCount() : 0;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        QAccessibleInterface *drawn = drawnWidget();
        return drawn ? drawn->indexOfChild(child) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *drawn = drawnWidget();
        return drawn ? drawn->childAt(x, y) : nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override { }

    QString text(QAccessible::Text kind) const override
    {
        const QModelIndex index = indexAt(m_view, m_row, m_nameColumn);
        switch (kind) {
        case QAccessible::Name: {
            const QString spoken = index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description:
            return index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Unites the cells of all columns, then clips them to the viewport: a row 40 high starting
        // at y 90 in a viewport 100 high is reported as 10 high. A row scrolled out of view ends
        // up empty, which state() turns into invisible and offscreen.
        QRect area;
        const int columns = m_view->model()->columnCount(m_view->rootIndex());
        for (int column = 0; column < columns; ++column)
            area |= m_view->visualRect(indexAt(m_view, m_row, column));
        area &= m_view->viewport()->rect();
        if (area.isEmpty())
            return {};
        return QRect(m_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex index = indexAt(m_view, m_row);
        state.selectable = true;
        state.focusable = true;
        state.selected
            = m_view->selectionModel() && m_view->selectionModel()->isRowSelected(m_row, index.parent());
        state.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row;
        if (rect().isEmpty()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt asks for the action half of the object through this cast; without it the actions
        // below would not be found.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return { pressAction(), toggleAction() }; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    void doAction(const QString &name) override
    {
        if (!isValid() || !m_view->isEnabled())
            return;
        // Persistent because the activation is delivered later: the index follows its row if rows
        // move meanwhile, and turns invalid if the row is removed.
        const QPersistentModelIndex index(indexAt(m_view, m_row));
        if (name == pressAction()) {
            // The row becomes current at once, and only its activation waits for the event loop.
            m_view->setCurrentIndex(index);
            // After the assistive call has returned: what the row opens may
            // take its view away, and a sheet must not open inside that call.
            QPointer<QAbstractItemView> view = m_view;
            // The view is also the context of the call, so a view destroyed before delivery takes
            // the pending call with it.
            QMetaObject::invokeMethod(
                view.data(),
                [view, index] {
                    if (view && index.isValid())
                        emit view->activated(index);
                },
                Qt::QueuedConnection);
        } else if (name == toggleAction() && m_view->selectionModel()) {
            const bool selected = m_view->selectionModel()->isRowSelected(m_row, index.parent());
            // Where one row at most may be selected, the others have to be cleared first. With
            // rows 1 and 2 selected in a multiple selection, toggling row 4 gives 1, 2 and 4; in
            // single selection, toggling row 4 leaves only 4.
            const auto single = m_view->selectionMode() == QAbstractItemView::SingleSelection
                ? QItemSelectionModel::ClearAndSelect
                : QItemSelectionModel::Select;
            m_view->selectionModel()->select(
                index, (selected ? QItemSelectionModel::Deselect : single) | QItemSelectionModel::Rows);
        }
    }

    const QAbstractItemView *view() const { return m_view; }
    int row() const { return m_row; }

private:
    QAccessibleInterface *drawnWidget() const
    {
        // Only a widget set on the name column is looked up; one set on another column adds no
        // children.
        QWidget *widget = isValid() ? m_view->indexWidget(indexAt(m_view, m_row, m_nameColumn)) : nullptr;
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }

    QPointer<QAbstractItemView> m_view;
    int m_row;
    int m_nameColumn;
};

// The view as a list of its rows; the rows' interfaces live as long as the
// model keeps its rows where they are.
class RowListAccessible : public QAccessibleWidget
{
public:
    RowListAccessible(QAbstractItemView *view, int nameColumn)
        : QAccessibleWidget(view, QAccessible::List)
        , m_nameColumn(nameColumn)
    {
    }
    // The rows are registered with Qt's cache, which would keep them after the list is gone.
    ~RowListAccessible() override { forgetRows(); }

    int childCount() const override { return rowCount(view()); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Comes before the lookup: after the view is given another model, the cached rows would
        // still be those made for the former one.
        followModel();
        if (const auto known = m_rows.constFind(index); known != m_rows.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto *row = new RowAccessible(view(), index, m_nameColumn);
        // Registering passes the interface to Qt's cache, so only its id is kept here and
        // forgetRows() deletes it by that id. A second call for the same index returns the same
        // interface.
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        // The view is compared too, as a row of another list would otherwise pass for the one with
        // the same number here.
        return row && row->view() == view() ? row->row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        QWidget *viewport = view()->viewport();
        // indexAt() expects viewport coordinates, while the tool gives a point on the screen.
        const QModelIndex index = view()->indexAt(viewport->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }

    // Any change of the rows makes the interfaces handed out so far stale.
    void followModel() const
    {
        QAbstractItemModel *model = view()->model();
        if (model == m_followed)
            return;
        forgetRows();
        // Receiver of the connections below. Replacing it cuts those to the former model, and its
        // destruction along with this interface keeps the lambda from running on a dead object.
        m_guard = std::make_unique<QObject>();
        m_followed = model;
        if (!model)
            return;
        // Rows are cached by number: when one is inserted at 0, the former row 2 becomes row 3, so
        // the cache is dropped instead of renumbered. Changed data needs no connection, since
        // texts are read from the model at each call.
        const auto forget = [this] { forgetRows(); };
        QObject::connect(model, &QAbstractItemModel::modelReset, m_guard.get(), forget);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, m_guard.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, m_guard.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, m_guard.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, m_guard.get(), forget);
    }

    void forgetRows() const
    {
        // The table is emptied before the deletions, so a call arriving during them cannot find an
        // id about to go.
        const auto rows = std::exchange(m_rows, {});
        for (const QAccessible::Id id : rows)
            QAccessible::deleteAccessibleInterface(id);
    }

    int m_nameColumn;
    mutable QHash<int, QAccessible::Id> m_rows;
    mutable QPointer<QAbstractItemModel> m_followed;
    mutable std::unique_ptr<QObject> m_guard;
};

// Tells a screen reader the row the keys land on as the view takes the
// focus: Qt says only the view itself ("Liste à 1 élément"), after anything
// its own focus handling said of the current row, so the row is told once
// that is over.
class RowFocusTeller : public QObject
{
public:
    explicit RowFocusTeller(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(this, &RowFocusTeller::tellCurrentRow, Qt::QueuedConnection);
        // The event is only observed; the view still handles it.
        return false;
    }

private:
    void tellCurrentRow()
    {
        // Looked up on delivery, not when the focus arrived: by then the focus may have left or
        // the current row changed.
        const QModelIndex current = m_view->currentIndex();
        if (!m_view->hasFocus() || !current.isValid())
            return;
        QAccessibleEvent event(m_view, QAccessible::Focus);
        // The child number is the row number, the same that child() of the list takes.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }

    QAbstractItemView *m_view;
};

QAccessibleInterface *rowListFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    if (!view)
        return nullptr;
    // The property is both mark and setting. Column 0 is a valid value, so the test is whether the
    // property is set, not whether it is nonzero.
    const QVariant nameColumn = view->property(nameColumnProperty);
    return nameColumn.isValid() ? new RowListAccessible(view, nameColumn.toInt()) : nullptr;
}

} // namespace

namespace ActivatableRows {

void install(QAbstractItemView *view, int nameColumn)
{
    static const bool installed = [] {
        QAccessible::installFactory(rowListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Set before the query below, which may already call the factory.
    view->setProperty(nameColumnProperty, nameColumn);
    // The view is its parent and deletes it.
    new RowFocusTeller(view);
    // Qt makes and keeps a view's interface as soon as the view is named or
    // fed: one made before now is let go, so that the next is ours.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
    if (made && !dynamic_cast<RowListAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace ActivatableRows
