#pragma once

#include <QString>

// "1 h 05" from 3900 seconds, "59 min" below an hour.
namespace ReadingDurationText {
QString format(qint64 seconds);
} // namespace ReadingDurationText
