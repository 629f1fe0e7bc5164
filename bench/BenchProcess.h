#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The commands a benchmark measures itself against.
namespace BenchProcess {

// Runs program with args to its end; true when it exited normally with status 0.
inline bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace BenchProcess
