/*
 * Converts freehand strokes to and from compact JSON and draws them with a QPainter.
 * dataRepresentation and fromData share the format name, version and keys, so a change to the
 * stored layout has to be made in both. Decoding is all or nothing: a stroke or point that fails
 * its checks gives no drawing rather than a partial one.
 */
#include "LirabelUI/reader/PageDrawing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QString formatName = QStringLiteral("lirabel.drawing");
constexpr int formatVersion = 1;

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

bool PageDrawing::isEmpty() const
{
    // Strokes without points do not count, so DrawingFile::write removes the file for a drawing
    // made only of those.
    for (const Stroke &stroke : strokes) {
        if (!stroke.points.isEmpty())
            return false;
    }
    return true;
}

QByteArray PageDrawing::dataRepresentation() const
{
    QJsonArray strokeArray;
    for (const Stroke &stroke : strokes) {
        QJsonArray points;
        for (const QPointF &p : stroke.points)
            points.append(QJsonArray{p.x(), p.y()});
        // HexArgb keeps the alpha: opaque black is stored as "#ff000000".
        strokeArray.append(QJsonObject{{QStringLiteral("color"), stroke.color.name(QColor::HexArgb)},
                                       {QStringLiteral("width"), stroke.width},
                                       {QStringLiteral("points"), points}});
    }
    const QJsonObject root{{QStringLiteral("format"), formatName},
                           {QStringLiteral("version"), formatVersion},
                           {QStringLiteral("strokes"), strokeArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<PageDrawing> PageDrawing::fromData(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing or non-numeric version reads as 0, which differs from 1 and is refused like a
    // wrong one.
    if (root.value(QStringLiteral("format")).toString() != formatName
        || root.value(QStringLiteral("version")).toInt() != formatVersion
        || !root.value(QStringLiteral("strokes")).isArray())
        return std::nullopt;
    PageDrawing drawing;
    for (const QJsonValue &value : root.value(QStringLiteral("strokes")).toArray()) {
        const QJsonObject object = value.toObject();
        Stroke stroke;
        stroke.color = QColor::fromString(object.value(QStringLiteral("color")).toString());
        stroke.width = object.value(QStringLiteral("width")).toDouble();
        if (!value.isObject() || !stroke.color.isValid() || !std::isfinite(stroke.width) || stroke.width <= 0)
            return std::nullopt;
        // A missing or non-array value reads as an empty array, so the stroke is kept without
        // points.
        for (const QJsonValue &pointValue : object.value(QStringLiteral("points")).toArray()) {
            const QJsonArray pair = pointValue.toArray();
            if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
                return std::nullopt;
            const QPointF point(pair[0].toDouble(), pair[1].toDouble());
            if (!isFinite(point))
                return std::nullopt;
            stroke.points.append(point);
        }
        drawing.strokes.append(stroke);
    }
    return drawing;
}

void PageDrawing::paint(QPainter &painter) const
{
    // Paired with restore below, so the pen and antialiasing set here do not carry over into the
    // caller's later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Stroke &stroke : strokes) {
        if (stroke.points.isEmpty())
            continue;
        painter.setPen(QPen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path(stroke.points.first());
        for (qsizetype i = 1; i < stroke.points.size(); ++i)
            path.lineTo(stroke.points[i]);
        // A path with only its starting point draws nothing; drawPoint with the round cap leaves a
        // dot as wide as the stroke.
        if (stroke.points.size() == 1)
            painter.drawPoint(stroke.points.first());
        else
            painter.drawPath(path);
    }
    painter.restore();
}
