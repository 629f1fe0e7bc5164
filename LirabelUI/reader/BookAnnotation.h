#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A highlight or bookmark kept beside a book.
struct BookAnnotation {
    enum class Kind { highlight, bookmark };
    enum class Tint { yellow, green, blue, pink, purple };

    QUuid id;
    qint64 bookID = 0;
    Kind kind = Kind::highlight;
    Tint tint = Tint::yellow;
    QString locator;
    std::optional<QString> text;
    std::optional<QString> note;
    std::optional<QString> chapter;
    std::optional<double> progression;
    QDateTime createdAt;

    // Field by field; a NaN progression equals nothing, as doubles compare.
    bool operator==(const BookAnnotation &other) const;

    // True when the note holds more than white space.
    bool hasNote() const;

    // One compact JSON object (the line form of the annotation files).
    QByteArray toJsonLine() const;
    // The annotation of one JSON object; none when a required key is missing,
    // a value has the wrong type or kind/tint is unknown.
    static std::optional<BookAnnotation> fromJson(const QByteArray &json);

    static QList<Kind> allKinds() { return {Kind::highlight, Kind::bookmark}; }
    static QList<Tint> allTints() { return {Tint::yellow, Tint::green, Tint::blue, Tint::pink, Tint::purple}; }
    static QString rawValue(Kind kind);
    static QString rawValue(Tint tint);
    static QString label(Kind kind);
    static QString systemImage(Kind kind);
    static QString label(Tint tint);
    // The tint's highlight colour with its alpha (0.45 yellow, 0.40 green, 0.35 the others).
    static QColor platformColor(Tint tint);
};
