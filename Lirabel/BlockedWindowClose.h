#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QWidget;

// The window manager's close of the main window while a sheet (the reader,
// the player, the settings…) blocks it. Qt drops the close of a window a
// modal one blocks, so the user's close did nothing; on X11 it is caught
// here before Qt drops it and handed on, to close the sheets and then the
// window as the quit keys do.
class BlockedWindowClose : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Watches window; does nothing where the display is not X11.
    explicit BlockedWindowClose(QWidget *window);
    ~BlockedWindowClose() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The window manager asked to close the window while a sheet blocked it;
    // emitted once the event is over.
    void closeRequested();

private:
    QWidget *m_window;
    std::uint32_t m_protocolsAtom = 0;
    std::uint32_t m_deleteAtom = 0;
};
