/*
 * Turns a poppler annotation into a plain PdfAnnotation value that holds no reference to the
 * wrapper. The subtype name comes from poppler's class of annotation, refined by a second property
 * where one class covers several PDF subtypes. Position is converted from fractions of the page to
 * points, and opacity is folded into the colour's alpha.
 */
#include "LirabelPlatform/pdf/PopplerAnnotationInfo.h"

#include <poppler-annotation.h>

namespace PopplerAnnotationInfo {

QString subtypeName(const Poppler::Annotation &annotation)
{
    using A = Poppler::Annotation;
    // subType() tells the concrete class, which is what makes each static_cast below valid; a new
    // case must cast to the class that matches its value.
    switch (annotation.subType()) {
    case A::AText:
        return static_cast<const Poppler::TextAnnotation &>(annotation).textType() == Poppler::TextAnnotation::InPlace
            ? QStringLiteral("FreeText")
            : QStringLiteral("Text");
    // One poppler class covers three subtypes: a straight line is "Line", otherwise a closed one
    // is "Polygon" and an open one "PolyLine".
    case A::ALine:
        return static_cast<const Poppler::LineAnnotation &>(annotation).lineType() == Poppler::LineAnnotation::StraightLine
            ? QStringLiteral("Line")
            : (static_cast<const Poppler::LineAnnotation &>(annotation).isLineClosed() ? QStringLiteral("Polygon")
                                                                                        : QStringLiteral("PolyLine"));
    case A::AGeom:
        return static_cast<const Poppler::GeomAnnotation &>(annotation).geomType() == Poppler::GeomAnnotation::InscribedCircle
            ? QStringLiteral("Circle")
            : QStringLiteral("Square");
    case A::AHighlight:
        switch (static_cast<const Poppler::HighlightAnnotation &>(annotation).highlightType()) {
        case Poppler::HighlightAnnotation::Highlight: return QStringLiteral("Highlight");
        case Poppler::HighlightAnnotation::Squiggly: return QStringLiteral("Squiggly");
        case Poppler::HighlightAnnotation::Underline: return QStringLiteral("Underline");
        case Poppler::HighlightAnnotation::StrikeOut: return QStringLiteral("StrikeOut");
        }
        // Reached only by a highlight type outside the four above, which gets the empty name.
        return QString();
    case A::AStamp: return QStringLiteral("Stamp");
    case A::AInk: return QStringLiteral("Ink");
    case A::ALink: return QStringLiteral("Link");
    case A::ACaret: return QStringLiteral("Caret");
    case A::AFileAttachment: return QStringLiteral("FileAttachment");
    case A::ASound: return QStringLiteral("Sound");
    case A::AMovie: return QStringLiteral("Movie");
    case A::AScreen: return QStringLiteral("Screen");
    case A::AWidget: return QStringLiteral("Widget");
    case A::ARichMedia: return QStringLiteral("RichMedia");
    }
    return QString();
}

PdfAnnotation describe(const Poppler::Annotation &annotation, quint64 id, int pageIndex, QSizeF pageSize)
{
    PdfAnnotation value;
    value.id = id;
    value.pageIndex = pageIndex;
    value.subtype = subtypeName(annotation);
    value.name = annotation.uniqueName();
    value.contents = annotation.contents();
    // The boundary is in fractions of the page, so x 0.25 on a page 600 points wide becomes 150.
    // normalized() turns a negative width or height positive first.
    const QRectF unit = annotation.boundary().normalized();
    value.bounds = QRectF(unit.x() * pageSize.width(), unit.y() * pageSize.height(), unit.width() * pageSize.width(),
                          unit.height() * pageSize.height());
    // Only the Hidden flag counts here; other flags leave the annotation displayed.
    value.shouldDisplay = !(annotation.flags() & Poppler::Annotation::Hidden);
    QColor color = annotation.style().color();
    // Without a colour the value stays an invalid QColor, which tells "none" apart from black.
    if (color.isValid())
        color.setAlphaF(float(annotation.style().opacity()));
    value.color = color;
    return value;
}

} // namespace PopplerAnnotationInfo
