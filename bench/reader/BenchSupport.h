#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the reader benchmarks share: generated PDFs, timing and reporting.
namespace BenchSupport {

// Writes a PDF of pageCount letter pages, each with the lines of makePage(i).
bool writeTextPdf(const QString &path, int pageCount, const std::function<QStringList(int)> &makePage);

// Writes a PDF of pageCount letter pages of 45 long numbered lines each.
bool writeNumberedLinesPdf(const QString &path, int pageCount);

// The median wall time in milliseconds of runs calls of work.
double medianMs(int runs, const std::function<void()> &work);

// The median wall time of running a command (argument list, no shell); -1 when it fails.
double medianCommandMs(int runs, const QString &program, const QStringList &arguments);

// Prints the PASS or FAIL line of ours against theirs, within targetRatio; returns whether it passed.
bool compare(const char *what, double oursMs, double theirsMs, double targetRatio);

} // namespace BenchSupport
