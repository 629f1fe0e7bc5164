#pragma once

#include "LirabelPlatform/pdf/PdfAnnotation.h"

#include <QSizeF>

namespace Poppler {
class Annotation;
}

// Reading poppler's annotation wrappers into our value type (internal to the
// PDF layer).
namespace PopplerAnnotationInfo {

// The PDF subtype name of an annotation ("Highlight", "FreeText" ...), empty
// when poppler does not tell it.
QString subtypeName(const Poppler::Annotation &annotation);

// The value for an annotation of a page of pageSize points.
PdfAnnotation describe(const Poppler::Annotation &annotation, quint64 id, int pageIndex, QSizeF pageSize);

} // namespace PopplerAnnotationInfo
