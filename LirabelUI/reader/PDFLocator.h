#pragma once

#include <QString>

#include <optional>

// PDF positions and narration segments are located by the zero-based page
// index written in decimal.
namespace PDFLocator {

// The page of a locator: an optional sign and digits only, within 64 bits;
// none for anything else.
std::optional<qint64> page(const QString &locator);

} // namespace PDFLocator
