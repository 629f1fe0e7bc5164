#pragma once

#include "LirabelPlatform/pdf/PageText.h"

namespace Poppler {
class Page;
}

// Builds a page's PageText from poppler's words (internal to the PDF layer).
namespace PageTextBuilder {

// Words are joined by a space where poppler sees one, lines end with a line
// feed; every code unit gets its box and line id.
PageText build(const Poppler::Page &page);

} // namespace PageTextBuilder
