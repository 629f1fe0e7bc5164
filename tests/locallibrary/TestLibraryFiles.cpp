/*
 * Builds small PDF files in memory for the library tests and turns the exception held by an
 * import's future into a plain value. One builder writes the PDF syntax itself, which gives exact
 * control over page sizes and metadata; the other lets Qt draw a real page.
 */
#include "tests/locallibrary/TestLibraryFiles.h"

#include "LirabelUI/library/LocalLibraryWriteError.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace TestLibraryFiles {
namespace {

// Writes a PDF hexadecimal string in big-endian UTF-16 after its byte order mark, so "é" gives
// <FEFF00E9> and no character needs escaping.
QByteArray textString(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
}

} // namespace

QByteArray rawPdf(const QList<QSizeF> &pages, const QString &title, const QString &author)
{
    QList<QByteArray> objects;
    QByteArray kids;
    // Objects are numbered from 1: the catalogue is 1, the page tree 2, and the info dictionary
    // follows the last page.
    const int firstPage = 3;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + i) + " 0 R ";
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    for (const QSizeF &size : pages)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + " "
            + QByteArray::number(size.height()) + "] >>");
    QByteArray info = "<<";
    // Only a null title is left out; an empty one still writes the entry.
    if (!title.isNull())
        info += " /Title " + textString(title);
    if (!author.isNull())
        info += " /Author " + textString(author);
    info += " >>";
    objects.append(info);

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The table needs the byte position where the object starts, so it is taken before
        // appending.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes long, hence the padding and the space before the
    // newline.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info "
        + QByteArray::number(objects.size()) + " 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    return pdf;
}

QByteArray writerPdf(const QSizeF &size, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and then the writer are destroyed at the end of this block, which completes
        // the document before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setPageSize(QPageSize(size, QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 2), Qt::blue);
        painter.drawText(QPointF(100, 100), QStringLiteral("Page un"));
    }
    return bytes;
}

std::optional<LocalImportError> importError(QFuture<LocalBook> future)
{
    try {
        // result() rethrows the stored exception, and would block on an unfinished future.
        future.result();
    } catch (const LocalImportError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

QString failure(QFuture<LocalBook> future)
{
    try {
        future.result();
    } catch (const LocalImportError &error) {
        return error.localizedDescription();
    } catch (const LocalLibraryWriteError &error) {
        return error.localizedDescription();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace TestLibraryFiles
