#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

// The "--intent resume|pause|next|previous" command line, answered by the
// running instance over the session bus, and the offer of the voice commands
// by this instance.
namespace IntentCommand {

// When the arguments ask for an intent: calls the running instance, prints
// its answer (or the not-running answer) and returns the exit code, without
// creating any window. Nothing when the arguments ask for no intent.
std::optional<int> run(int argc, char **argv);

// Offers the voice commands of this instance on the session bus (or the
// given one), acting through the shared intent bridge; false when the bus refuses.
bool offerVoiceIntents(QObject *parent, QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace IntentCommand
