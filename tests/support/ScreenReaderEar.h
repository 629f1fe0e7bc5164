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
    // and no label names, a window's name alone.
    static QString readOut(QAccessibleInterface *window)
    {
        if (!window)
            return {};
        QStringList read { window->text(QAccessible::Name) };
        if (window->role() == QAccessible::Dialog)
            collectTexts(window, read);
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
