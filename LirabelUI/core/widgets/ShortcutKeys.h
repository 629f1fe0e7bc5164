#pragma once

#include <QKeySequence>
#include <QList>

class QAction;

// The keys of the standard shortcuts, and the tooltips that show them.
namespace ShortcutKeys {

// The platform's keys for key, else fallback (the offscreen platform and
// Linux name none for some, Preferences among them).
QList<QKeySequence> standardOr(QKeySequence::StandardKey key, const QKeySequence &fallback);
// Gives action keys and a tooltip that names them: "Fermer (Ctrl+W)".
void assign(QAction *action, const QList<QKeySequence> &keys);
// The tooltip of text with the first of keys, as assign() writes it.
QString tooltip(const QString &text, const QList<QKeySequence> &keys);

} // namespace ShortcutKeys
