/*
 * Finds the keys of a shortcut and writes them, in the platform's notation, into an action's
 * tooltip.
 */
#include "LirabelUI/core/widgets/ShortcutKeys.h"

#include <QAction>

namespace ShortcutKeys {

QList<QKeySequence> standardOr(QKeySequence::StandardKey key, const QKeySequence &fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys = { fallback };
    return keys;
}

QString tooltip(const QString &text, const QList<QKeySequence> &keys)
{
    QString plain = text;
    // Drops the mnemonic marks of a menu text: "&Fermer" becomes "Fermer".
    plain.remove(QLatin1Char('&'));
    if (keys.isEmpty())
        return plain;
    return plain + QStringLiteral(" (") + keys.first().toString(QKeySequence::NativeText) + QLatin1Char(')');
}

void assign(QAction *action, const QList<QKeySequence> &keys)
{
    action->setShortcuts(keys);
    // Built from the text the action has now; a later change of text needs another call.
    action->setToolTip(tooltip(action->text(), keys));
}

} // namespace ShortcutKeys
