/*
 * Records the accessibility events of one watched object by installing a QAccessible update
 * handler while an instance exists. Qt's handler is a plain function pointer with no context
 * argument, so the record sits in static members that the accessors read. A second instance would
 * therefore restart the first one's record, and handlers must be put back in reverse order of
 * installation.
 */
#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QString>

// The accessibility events one object sends, as the platform's bridge to
// the screen reader receives them, while it lives.
class AccessibleEvents
{
public:
    struct TextUpdate {
        QString removed;
        QString inserted;
        int cursor = -1;
    };

    explicit AccessibleEvents(QObject *source)
    {
        // The statics outlive an instance, so what an earlier one recorded is cleared before the
        // handler can run.
        s_source = source;
        s_types.clear();
        s_textUpdates.clear();
        s_checkedChanges = 0;
        m_previous = QAccessible::installUpdateHandler(&AccessibleEvents::record);
    }
    ~AccessibleEvents()
    {
        QAccessible::installUpdateHandler(m_previous);
        s_source = nullptr;
    }
    AccessibleEvents(const AccessibleEvents &) = delete;
    AccessibleEvents &operator=(const AccessibleEvents &) = delete;

    qsizetype count(QAccessible::Event type) const { return s_types.count(type); }
    const QList<TextUpdate> &textUpdates() const { return s_textUpdates; }
    // How many times the object told that it was ticked or unticked.
    int checkedChanges() const { return s_checkedChanges; }

private:
    static void record(QAccessibleEvent *event)
    {
        if (!s_source || event->object() != s_source)
            return;
        s_types.append(event->type());
        if (event->type() == QAccessible::TextUpdated) {
            const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
            s_textUpdates.append({ update->textRemoved(), update->textInserted(), update->cursorPosition() });
        }
        // changedStates() marks which states flipped, not their new value: ticking and then
        // unticking counts 2, while a focus change counts nothing.
        if (event->type() == QAccessible::StateChanged
            && static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked)
            ++s_checkedChanges;
    }

    static inline QObject *s_source = nullptr;
    static inline QList<QAccessible::Event> s_types;
    static inline QList<TextUpdate> s_textUpdates;
    static inline int s_checkedChanges = 0;
    QAccessible::UpdateHandler m_previous = nullptr;
};
