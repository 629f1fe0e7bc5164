/*
 * Translates server flavours to text and back; the reverse lookup goes through rawValue, so the
 * spellings exist in one place.
 */
#include "CalibreKit/ServerFlavor.h"

namespace CalibreKit {

QString rawValue(ServerFlavor flavor)
{
    switch (flavor) {
    case ServerFlavor::calibreServer:
        return QStringLiteral("calibreServer");
    case ServerFlavor::calibreWeb:
        return QStringLiteral("calibreWeb");
    case ServerFlavor::unknown:
        return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("unknown");
}

std::optional<ServerFlavor> serverFlavorFromRawValue(const QString &text)
{
    // A new flavour must be added to this list too, or its text is not recognised.
    for (ServerFlavor flavor : {ServerFlavor::calibreServer, ServerFlavor::calibreWeb, ServerFlavor::unknown}) {
        if (rawValue(flavor) == text)
            return flavor;
    }
    return std::nullopt;
}

} // namespace CalibreKit
