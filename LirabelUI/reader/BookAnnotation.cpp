/*
 * Turns an annotation into one line of JSON and back, and supplies its display names, icon names
 * and colours. Writing and reading share the rawValue spellings, so changing one makes lines
 * already saved with it undecodable. Reading is strict: fromJson gives back a whole annotation or
 * none, which lets AnnotationStore keep a rejected line as raw bytes. Labels are localized and
 * meant for display, never for the file.
 */
#include "LirabelUI/reader/BookAnnotation.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Absent and null both mean "no value"; anything else must be a string.
bool readOptionalString(const QJsonObject &o, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = o.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    // The false makes fromJson refuse the whole line instead of dropping one value, which the next
    // save would then lose. An empty string is a value, so out is set to it.
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Compares the text with rawValue of each listed candidate, case included: "green" matches,
// "Green" gives none. A new enum value must also join allKinds or allTints, or it could be written
// but not read back.
template <typename E>
std::optional<E> parseAnnotationField(const QJsonValue &value, const QList<E> &all)
{
    if (!value.isString())
        return std::nullopt;
    for (E candidate : all) {
        if (BookAnnotation::rawValue(candidate) == value.toString())
            return candidate;
    }
    return std::nullopt;
}

} // namespace

// AnnotationStore::setAnnotations relies on this to detect changes: with a field left out, an edit
// to that field alone would reach the file but not the list shown.
bool BookAnnotation::operator==(const BookAnnotation &other) const
{
    // Once both sides are known to agree on having a value, an empty progression here means both
    // are empty, so the other one is dereferenced only when set.
    const bool sameProgression = progression.has_value() == other.progression.has_value()
                                 && (!progression || *progression == *other.progression);
    return id == other.id && bookID == other.bookID && kind == other.kind && tint == other.tint
           && locator == other.locator && text == other.text && note == other.note && chapter == other.chapter
           && sameProgression && createdAt == other.createdAt;
}

// update trims notes before storing them, but fromJson takes them as they are, so a note of blanks
// can come from a file.
bool BookAnnotation::hasNote() const
{
    return note && !note->trimmed().isEmpty();
}

QByteArray BookAnnotation::toJsonLine() const
{
    // Without braces the id has 36 characters, 32 digits and 4 hyphens, the length fromJson
    // insists on.
    QJsonObject o{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("bookID"), bookID},
        {QStringLiteral("kind"), rawValue(kind)},
        {QStringLiteral("tint"), rawValue(tint)},
        {QStringLiteral("locator"), locator},
        {QStringLiteral("createdAt"), JsonFile::secondsSinceReferenceDate(createdAt)},
    };
    if (text)
        o.insert(QStringLiteral("text"), *text);
    if (note)
        o.insert(QStringLiteral("note"), *note);
    if (chapter)
        o.insert(QStringLiteral("chapter"), *chapter);
    // JSON has no NaN or infinity; leaving the key out makes such a progression read back as none.
    if (progression && std::isfinite(*progression))
        o.insert(QStringLiteral("progression"), *progression);
    // The compact form holds no raw line break, and one inside a text is escaped, so splitting the
    // file at newlines never cuts an entry.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<BookAnnotation> BookAnnotation::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    BookAnnotation a;
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue bookID = o.value(QStringLiteral("bookID"));
    const QJsonValue locator = o.value(QStringLiteral("locator"));
    const QJsonValue createdAt = o.value(QStringLiteral("createdAt"));
    const auto kind = parseAnnotationField(o.value(QStringLiteral("kind")), allKinds());
    const auto tint = parseAnnotationField(o.value(QStringLiteral("tint")), allTints());
    if (!id.isString() || !bookID.isDouble() || !locator.isString() || !createdAt.isDouble() || !kind || !tint)
        return std::nullopt;
    a.id = QUuid::fromString(id.toString());
    const double number = bookID.toDouble();
    // A malformed id parses to a null one, and the length test turns away the braced form of 38
    // characters. A bookID of 12.5 is refused, and the bound stays below 2^53, about 9.007e15, up
    // to which a double holds every integer exactly, so the conversion to qint64 loses nothing.
    if (a.id.isNull() || id.toString().size() != 36 || number != std::trunc(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    a.bookID = qint64(number);
    a.kind = *kind;
    a.tint = *tint;
    a.locator = locator.toString();
    a.createdAt = JsonFile::dateFromReferenceSeconds(createdAt.toDouble());
    if (!readOptionalString(o, QStringLiteral("text"), a.text) || !readOptionalString(o, QStringLiteral("note"), a.note)
        || !readOptionalString(o, QStringLiteral("chapter"), a.chapter))
        return std::nullopt;
    const QJsonValue progression = o.value(QStringLiteral("progression"));
    // The number is taken without a range check.
    if (progression.isDouble())
        a.progression = progression.toDouble();
    else if (!progression.isUndefined() && !progression.isNull())
        return std::nullopt;
    return a;
}

QString BookAnnotation::rawValue(Kind kind)
{
    return kind == Kind::highlight ? QStringLiteral("highlight") : QStringLiteral("bookmark");
}

QString BookAnnotation::rawValue(Tint tint)
{
    // A tint added to the enum needs its own case here, in label and in platformColor; without one
    // it would be written as an empty string.
    switch (tint) {
    case Tint::yellow: return QStringLiteral("yellow");
    case Tint::green: return QStringLiteral("green");
    case Tint::blue: return QStringLiteral("blue");
    case Tint::pink: return QStringLiteral("pink");
    case Tint::purple: return QStringLiteral("purple");
    }
    return QString();
}

QString BookAnnotation::label(Kind kind)
{
    return kind == Kind::highlight ? L10n::string(QStringLiteral("Surlignage"))
                                   : L10n::string(QStringLiteral("Marque-page"));
}

QString BookAnnotation::systemImage(Kind kind)
{
    return kind == Kind::highlight ? QStringLiteral("highlighter") : QStringLiteral("bookmark.fill");
}

QString BookAnnotation::label(Tint tint)
{
    switch (tint) {
    case Tint::yellow: return L10n::string(QStringLiteral("Jaune"));
    case Tint::green: return L10n::string(QStringLiteral("Vert"));
    case Tint::blue: return L10n::string(QStringLiteral("Bleu"));
    case Tint::pink: return L10n::string(QStringLiteral("Rose"));
    case Tint::purple: return L10n::string(QStringLiteral("Violet"));
    }
    return QString();
}

// The alpha makes each colour translucent: 0.45 is about 115 out of 255. A value outside the cases
// would give an invalid QColor.
QColor BookAnnotation::platformColor(Tint tint)
{
    // The desktop's usual system colours (light appearance).
    QColor color;
    switch (tint) {
    case Tint::yellow: color = QColor(255, 204, 0); color.setAlphaF(0.45f); break;
    case Tint::green: color = QColor(40, 205, 65); color.setAlphaF(0.40f); break;
    case Tint::blue: color = QColor(0, 122, 255); color.setAlphaF(0.35f); break;
    case Tint::pink: color = QColor(255, 45, 85); color.setAlphaF(0.35f); break;
    case Tint::purple: color = QColor(175, 82, 222); color.setAlphaF(0.35f); break;
    }
    return color;
}
