#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// The speeds offered wherever something is read aloud or played (the
// reader's narration and the audiobook player), and how they read.
namespace PlaybackRate {

// The speeds the menus offer, in menu order.
const QList<double> &options();

// "1,25×": at most two fraction digits in the interface language's number
// format, never the process locale (libmpv sets LC_NUMERIC to C), so the
// label always tells the rate it stands for.
QString label(double rate);
QString label(double rate, const QLocale &locale);

} // namespace PlaybackRate
