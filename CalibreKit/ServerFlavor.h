#pragma once

#include <QString>

#include <optional>

namespace CalibreKit {

// What kind of server answered the flavour detection.
enum class ServerFlavor { calibreServer, calibreWeb, unknown };

// The raw text of a flavour ("calibreServer", "calibreWeb", "unknown").
QString rawValue(ServerFlavor flavor);

// The flavour whose raw text equals text exactly, or none.
std::optional<ServerFlavor> serverFlavorFromRawValue(const QString &text);

} // namespace CalibreKit
