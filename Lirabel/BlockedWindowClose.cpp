/*
 * Listens to the raw X11 event stream for a close request aimed at one window, and reports it
 * while a modal widget is active. The constructor looks up the two atoms that identify such a
 * message and installs the filter; nativeEventFilter() then narrows each event by kind, protocol,
 * window and modality, returning false for those Qt must handle itself.
 */
#include "Lirabel/BlockedWindowClose.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

std::uint32_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
    // Waits for the server's answer. The reply is allocated by xcb and must be released with
    // free(); 0 stands for failure.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

BlockedWindowClose::BlockedWindowClose(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    m_protocolsAtom = internAtom(connection, "WM_PROTOCOLS");
    m_deleteAtom = internAtom(connection, "WM_DELETE_WINDOW");
    if (m_protocolsAtom && m_deleteAtom)
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
}

BlockedWindowClose::~BlockedWindowClose()
{
    // The dispatcher may already be gone when the application ends.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->removeNativeEventFilter(this);
}

bool BlockedWindowClose::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_deleteAtom)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client, so it is masked off before
    // comparing.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32 || client->type != m_protocolsAtom || client->data.data32[0] != m_deleteAtom)
        return false;
    const QWindow *handle = m_window->windowHandle();
    // The handle is null until the native window exists.
    if (!handle || client->window != handle->winId())
        return false;
    // Unblocked, Qt delivers the close itself.
    if (!QApplication::activeModalWidget())
        return false;
    // Closing windows inside the window system's event is left to Qt's loop.
    QMetaObject::invokeMethod(this, &BlockedWindowClose::closeRequested, Qt::QueuedConnection);
    // Stops Qt from processing the event further.
    return true;
}
