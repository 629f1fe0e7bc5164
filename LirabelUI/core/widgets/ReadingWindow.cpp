/*
 * Keeps assistive tools' view of a reading window and of the dialog under it in step with what the
 * user sees. Two dynamic properties mark the windows; the accessibility factory reads the marks
 * and makes the matching interface. The opener's interface works out its offscreen state each time
 * it is asked, from its visible children, and the watcher on each reading window sends the event
 * that makes tools ask again.
 */
#include "LirabelUI/core/widgets/ReadingWindow.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char *const readingWindowProperty = "lirabelReadingWindow";
const char *const openerProperty = "lirabelReadingWindowOpener";

bool isReadingWindow(const QObject *object)
{
    return object->isWidgetType() && object->property(readingWindowProperty).toBool();
}

// Looks at direct children only, so a reading window counts when the opener itself is its QObject
// parent.
bool coveredByReadingWindow(const QWidget *opener)
{
    for (const QObject *child : opener->children()) {
        if (isReadingWindow(child) && static_cast<const QWidget *>(child)->isVisible())
            return true;
    }
    return false;
}

class OpenerAccessible : public QAccessibleWidget
{
public:
    explicit OpenerAccessible(QWidget *dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (coveredByReadingWindow(widget()))
            state.offscreen = true;
        return state;
    }
};

// Tells the opener's showing as a reading window over it comes and goes.
class CoverWatcher : public QObject
{
public:
    explicit CoverWatcher(QObject *parent)
        : QObject(parent)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Returning false in every case lets the window handle its own show or hide as usual.
        if ((type != QEvent::Show && type != QEvent::Hide) || !isReadingWindow(watched))
            return false;
        QWidget *parent = static_cast<QWidget *>(watched)->parentWidget();
        QWidget *opener = parent ? parent->window() : nullptr;
        if (opener && opener->property(openerProperty).toBool() && opener->isVisible()) {
            // The event sent follows the cover as it is now, not the type received: when one of
            // two reading windows hides, the opener is still covered and is told hidden again.
            QAccessibleEvent showing(
                opener, coveredByReadingWindow(opener) ? QAccessible::ObjectHide : QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&showing);
        }
        return false;
    }
};

QAccessibleInterface *readingWindowFactory(const QString &, QObject *object)
{
    // Asked for each class of the window's, the most derived first.
    if (!object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Tested before the opener's mark, so a window that carries both is told as a window.
    if (widget->property(readingWindowProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (widget->property(openerProperty).toBool())
        return new OpenerAccessible(widget);
    return nullptr;
}

// Qt keeps the interface it made first: one made before the window was
// marked, not of the kind it is now, is let go.
void mark(QWidget *window, const char *property, bool (*isItsKind)(QAccessibleInterface *))
{
    static const bool installed = [] {
        QAccessible::installFactory(readingWindowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Set before the query below, which may itself make the interface through the factory, and the
    // factory goes by this mark.
    window->setProperty(property, true);
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(window);
    if (made && !isItsKind(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

namespace ReadingWindow {

void expose(QWidget *window)
{
    mark(window, readingWindowProperty,
        [](QAccessibleInterface *made) { return made->role() == QAccessible::Window; });
    window->installEventFilter(new CoverWatcher(window));
}

void exposeOpener(QWidget *dialog)
{
    // The role would not do as a test here: an ordinary dialog's interface has the Dialog role
    // too, but lacks the offscreen state.
    mark(dialog, openerProperty,
        [](QAccessibleInterface *made) { return dynamic_cast<OpenerAccessible *>(made) != nullptr; });
}

} // namespace ReadingWindow
