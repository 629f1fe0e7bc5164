#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// PDF files made by the tests themselves.
namespace TestPdfs {

// An annotation written by hand. rect is in PDF user space (points, origin at
// the bottom-left of a 612 by 792 page). appearance, when given, becomes the
// content stream of its normal appearance (a form of the rect's size).
struct RawAnnotation {
    QByteArray subtype;   // "Link", "Stamp" ...; empty writes no /Subtype
    QRectF rect;
    QByteArray contents;  // written as a literal string when not empty
    QByteArray name;      // /NM when not empty
    QByteArray extra;     // more dictionary entries, verbatim
    QByteArray appearance;
};

struct RawPage {
    QStringList lines; // Helvetica 12, from the top, 20 points apart
    QList<RawAnnotation> annotations;
};

// A whole PDF file written object by object, with an /Info title and author.
QByteArray rawPdf(const QList<RawPage> &pages, const QString &title = QString(), const QString &author = QString());

// A PDF whose Standard security handler requires the user password "secret".
QByteArray lockedPdf();

// Text pages drawn through QPdfWriter (one entry per page, lines split on
// '\n'), written to path; fails the test when it cannot.
void writeTextPdf(const QString &path, const QStringList &pages, const QString &title = QString());

// Writes bytes to path; fails the test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);

// The baseline y (top-left origin, points) of line i of a raw page.
double rawLineTop(int line);

} // namespace TestPdfs
