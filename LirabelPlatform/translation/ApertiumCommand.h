#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

// The apertium command line as the translator runs it.
namespace ApertiumCommand {

// Starts program with arguments in the C.UTF-8 locale: Apertium's tools
// abort on a locale that is not generated (a French desktop without fr_FR
// built) and the pipeline then prints nothing.
void startInKnownLocale(QProcess &process, const QString &program, const QStringList &arguments);

// The modes program lists ("apertium -l" gives "eng-spa", "fr-es"…), or
// nothing when it cannot be run or fails. Blocks while the program runs;
// the list is read once per process for each program file (found on PATH
// when program is not absolute) and set of mode files in the folder it
// lists them from, since it changes only when a pair is installed or
// removed: a program replaced, or a pair installed since, is read again; a
// failure is not kept.
std::optional<QStringList> installedModes(const QString &program);

} // namespace ApertiumCommand
