#include "LirabelUI/core/widgets/ReadingWindow.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

const char *const readingWindowProperty = "lirabelReadingWindow";

QAccessibleInterface *readingWindowFactory(const QString &, QObject *object)
{
    // Asked for each class of the window's, the most derived first.
    if (!object->isWidgetType() || !object->property(readingWindowProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

namespace ReadingWindow {

void expose(QWidget *window)
{
    static const bool installed = [] {
        QAccessible::installFactory(readingWindowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(readingWindowProperty, true);
    // Qt keeps the interface it made first: one made before now is let go.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(window);
    if (made && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace ReadingWindow
