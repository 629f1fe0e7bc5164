#pragma once

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

// What a screen reader hears of the application, as Orca hears it (the
// checks of tests/a11y listen to Orca itself): a notice is said as it
// appears, and one inside a dialog comes after the dialog's name and every
// text in it; a dialog that opens or comes back reads out its texts, a
// window its name alone. Notices are heard as they show, whatever the
// platform tells assistive tools.
class ScreenReaderEar : public QObject
{
public:
    ScreenReaderEar() { qApp->installEventFilter(this); }

    // What was said since the ear was made, in order.
    const QStringList &said() const { return m_said; }

    // How many times text was heard whole in what was said.
    int timesHeard(const QString &text) const
    {
        int times = 0;
        for (const QString &utterance : m_said)
            times += int(utterance.count(text));
        return times;
    }

    // The window opens or comes back (a menu or a sheet over it closed): what
    // a screen reader reads out then is heard.
    void windowComesBack(QWidget *window) { hear(readOut(QAccessible::queryAccessibleInterface(window))); }

    // What a screen reader reads out as the window opens or comes back: a
    // dialog's name and its texts of three words or more that label nothing
    // and no label names; a window's name, then how many of the
    // application's dialogs it is told show beside it ("1 unfocused dialog").
    static QString readOut(QAccessibleInterface *window)
    {
        if (!window)
            return {};
        QStringList read { window->text(QAccessible::Name) };
        if (window->role() == QAccessible::Dialog)
            collectTexts(window, read);
        if (window->role() == QAccessible::Window) {
            if (const int beside = dialogsBeside(window); beside > 0)
                read << QStringLiteral("%1 unfocused dialog%2").arg(beside).arg(beside > 1 ? "s" : "");
        }
        return read.join(QLatin1Char(' '));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(watched);
        if (!shown || shown->role() != QAccessible::Notification)
            return false;
        // The notice's dialog, name and texts, comes first, as its context.
        QAccessibleInterface *top = shown;
        while (top->parent() && top->parent()->role() != QAccessible::Application)
            top = top->parent();
        if (top != shown && top->role() == QAccessible::Dialog)
            hear(readOut(top));
        hear(shown->text(QAccessible::Name));
        return false;
    }

private:
    // As Orca counts them: dialogs told as showing, named or not empty, not
    // the active window.
    static int dialogsBeside(QAccessibleInterface *window)
    {
        int dialogs = 0;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            QAccessibleInterface *other
                = top != window->object() ? QAccessible::queryAccessibleInterface(top) : nullptr;
            if (!other || other->role() != QAccessible::Dialog)
                continue;
            const QAccessible::State state = other->state();
            if (!state.invisible && !state.offscreen && !state.active
                && (!other->text(QAccessible::Name).isEmpty() || other->childCount() > 0))
                ++dialogs;
        }
        return dialogs;
    }

    static void collectTexts(QAccessibleInterface *node, QStringList &read)
    {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (!child || child->state().invisible)
                continue;
            const QString text = child->text(QAccessible::Name);
            if (child->role() == QAccessible::StaticText && child->relations().isEmpty()
                && text.split(space, Qt::SkipEmptyParts).size() >= 3)
                read << text;
            collectTexts(child, read);
        }
    }

    void hear(const QString &text)
    {
        if (!text.isEmpty())
            m_said << text;
    }

    QStringList m_said;
};
