#include "LirabelPlatform/accessibility/UnseenWindowsQuiet.h"

#include <QAccessible>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

const char *const seenProperty = "lirabelSeenByAssistiveTools";

QWidget *widgetOf(QObject *object)
{
    while (object && !object->isWidgetType())
        object = object->parent();
    return static_cast<QWidget *>(object);
}

// Whether the event is about a window the tools have not met yet, or
// something in it. Its own showing is what introduces it; one on screen
// already (shown before this was installed) is met, and a tooltip is shown
// without telling them, so never held back.
bool aboutUnseenWindow(const QAccessibleEvent *event)
{
    QWidget *widget = widgetOf(event->object());
    if (!widget)
        return false;
    QWidget *window = widget->window();
    if (window->windowType() == Qt::ToolTip || window->property(seenProperty).toBool()
        || (window->windowHandle() && window->windowHandle()->isVisible()))
        return false;
    if (event->type() == QAccessible::ObjectShow && widget == window) {
        window->setProperty(seenProperty, true);
        return false;
    }
    // A destruction still reaches the bridge, which forgets what it held.
    return event->type() != QAccessible::ObjectDestroyed;
}

void tellUnlessUnseen(QAccessibleEvent *event)
{
    if (aboutUnseenWindow(event))
        return;
    QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility *bridge = platform ? platform->accessibility() : nullptr)
        bridge->notifyAccessibilityUpdate(event);
}

} // namespace

namespace UnseenWindowsQuiet {

void install()
{
    static const bool installed = [] {
        QAccessible::installUpdateHandler(tellUnlessUnseen);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace UnseenWindowsQuiet
