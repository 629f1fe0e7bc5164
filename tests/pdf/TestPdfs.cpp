/*
 * Builds small PDF files for tests, either object by object through ObjectWriter (rawPdf() and
 * lockedPdf(), which return bytes for writeFile() to put on disk) or drawn through QPdfWriter
 * (writeTextPdf()). In the first way numbers are reserved before the bodies that point to them are
 * known, and build() comes last, once the bodies are set. Both ways place text lines as
 * rawLineTop() tells, so tests can work out where text should be.
 */
#include "tests/pdf/TestPdfs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

namespace TestPdfs {

namespace {

QByteArray number(double value)
{
    // Fixed notation with two decimals, since PDF numbers may not have an exponent: 720 gives
    // "720.00".
    return QByteArray::number(value, 'f', 2);
}

QByteArray literal(const QByteArray &text)
{
    QByteArray escaped = text;
    // The backslash goes first: done last, it would double the backslashes just put before the
    // parentheses.
    escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return '(' + escaped + ')';
}

// UTF-16BE with BOM, so the info strings may hold any character.
QByteArray textString(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        // High byte first, as the BOM announces: U+00E9 gives 00 E9. The hex form then needs no
        // escaping.
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    QByteArray hex = "<" + bytes.toHex() + ">";
    return hex;
}

// Object numbers start at 1, because object 0 heads the table's free list, so object n sits at
// index n - 1. A number reserved and never set is written with an empty body.
class ObjectWriter
{
public:
    int reserve()
    {
        m_objects.append(QByteArray());
        return int(m_objects.size());
    }
    int add(const QByteArray &body)
    {
        const int n = reserve();
        set(n, body);
        return n;
    }
    void set(int n, const QByteArray &body) { m_objects[n - 1] = body; }
    int addStream(const QByteArray &dict, const QByteArray &data)
    {
        return add("<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
                   + "\nendstream");
    }
    QByteArray build(int root, int info, const QByteArray &extraTrailer) const
    {
        QByteArray out = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        for (int i = 0; i < m_objects.size(); ++i) {
            // Taken before the object is appended, so it points at the object's "n 0 obj" line,
            // counted from the header.
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        // The count includes the free entry 0. A table entry must be exactly 20 bytes, hence the
        // ten-digit offsets and the space before each line feed.
        out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root "
               + QByteArray::number(root) + " 0 R";
        if (info)
            out += " /Info " + QByteArray::number(info) + " 0 R";
        out += extraTrailer + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> m_objects;
};

QByteArray pageContent(const QStringList &lines)
{
    QByteArray content;
    for (int i = 0; i < lines.size(); ++i) {
        content += "BT /F1 12 Tf 72 " + number(792 - 72 - 20.0 * i) + " Td " + literal(lines[i].toLatin1())
                   + " Tj ET\n";
    }
    return content;
}

QByteArray annotationDict(ObjectWriter &writer, const RawAnnotation &a, int pageObject)
{
    QByteArray dict = "<< /Type /Annot";
    if (!a.subtype.isEmpty())
        dict += " /Subtype /" + a.subtype;
    // With PDF coordinates in a QRectF, top() is the lower edge: QRectF(72, 100, 100, 20) gives
    // [72.00 100.00 172.00 120.00].
    dict += " /Rect [" + number(a.rect.left()) + ' ' + number(a.rect.top()) + ' ' + number(a.rect.right()) + ' '
            + number(a.rect.bottom()) + "] /P " + QByteArray::number(pageObject) + " 0 R";
    if (!a.contents.isEmpty())
        dict += " /Contents " + literal(a.contents);
    if (!a.name.isEmpty())
        dict += " /NM " + literal(a.name);
    if (!a.appearance.isEmpty()) {
        // The form's box starts at 0, 0, so the appearance is drawn relative to the rect's
        // bottom-left corner.
        const int form = writer.addStream("/Type /XObject /Subtype /Form /BBox [0 0 " + number(a.rect.width()) + ' '
                                              + number(a.rect.height()) + "]",
                                          a.appearance);
        dict += " /AP << /N " + QByteArray::number(form) + " 0 R >>";
    }
    dict += ' ' + a.extra + " >>";
    return dict;
}

const QByteArray passwordPadding = QByteArray::fromHex(
    "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

QByteArray padded(const QByteArray &password)
{
    return (password + passwordPadding).left(32);
}

QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    // The key shuffles the table here; the loop below then takes one table byte to XOR with each
    // data byte. The key must not be empty, as its size is a divisor.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), 0);
    for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(data[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

} // namespace

double rawLineTop(int line)
{
    return 72 + 20.0 * line;
}

QByteArray rawPdf(const QList<RawPage> &pages, const QString &title, const QString &author)
{
    ObjectWriter writer;
    const int catalog = writer.reserve();
    const int pagesObject = writer.reserve();
    const int font = writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (const RawPage &page : pages) {
        // Reserved before its parts, because annotations name their page in /P. One page with one
        // annotation without appearance gives catalog 1, pages 2, font 3, page 4, content 5,
        // annotation 6, info 7.
        const int pageObject = writer.reserve();
        const int content = writer.addStream(QByteArray(), pageContent(page.lines));
        QByteArray annots;
        for (const RawAnnotation &a : page.annotations)
            annots += QByteArray::number(writer.add(annotationDict(writer, a, pageObject))) + " 0 R ";
        writer.set(pageObject, "<< /Type /Page /Parent " + QByteArray::number(pagesObject)
                                   + " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                                   + QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(content)
                                   + " 0 R" + (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>");
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    writer.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pagesObject) + " 0 R >>");
    writer.set(pagesObject, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    QByteArray infoDict = "<<";
    if (!title.isEmpty())
        infoDict += " /Title " + textString(title);
    if (!author.isEmpty())
        infoDict += " /Author " + textString(author);
    infoDict += " /Producer (tests) >>";
    const int info = writer.add(infoDict);
    return writer.build(catalog, info, QByteArray());
}

QByteArray lockedPdf()
{
    // Standard security handler, revision 2 (40-bit RC4): enough for poppler
    // to ask for the user password before it reads anything else.
    const QByteArray fileID = QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF");
    const QByteArray user = "secret";
    const QByteArray owner = "owner";
    const qint32 permissions = -4;
    // /O is the padded user password encrypted under a key made from the owner password. It comes
    // before the file key, whose hash includes it.
    const QByteArray ownerKey = QCryptographicHash::hash(padded(owner), QCryptographicHash::Md5).left(5);
    const QByteArray o = rc4(ownerKey, padded(user));
    QByteArray seed = padded(user) + o;
    // Low byte first: -4 adds FC FF FF FF.
    for (int i = 0; i < 4; ++i)
        seed.append(char((quint32(permissions) >> (8 * i)) & 0xFF));
    // The trailer must carry this same ID, since a reader repeats the hash to check a password
    // against /U.
    seed += fileID;
    const QByteArray key = QCryptographicHash::hash(seed, QCryptographicHash::Md5).left(5);
    const QByteArray u = rc4(key, passwordPadding);

    ObjectWriter writer;
    const int catalog = writer.reserve();
    const int pagesObject = writer.reserve();
    // The literal 2 0 R holds because the pages object is the second number reserved. The page has
    // no contents, so no string or stream here needs encrypting.
    const int page = writer.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    writer.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(pagesObject, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    const int encrypt = writer.add("<< /Filter /Standard /V 1 /R 2 /O <" + o.toHex() + "> /U <" + u.toHex()
                                   + "> /P " + QByteArray::number(permissions) + " >>");
    return writer.build(catalog, 0,
                        " /Encrypt " + QByteArray::number(encrypt) + " 0 R /ID [<" + fileID.toHex() + "> <"
                            + fileID.toHex() + ">]");
}

void writeTextPdf(const QString &path, const QStringList &pages, const QString &title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    // At 72 dots per inch and without margins, one painter unit is one point of the 612 by 792
    // page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!title.isEmpty())
        writer.setTitle(title);
    QPainter painter(&writer);
    QVERIFY2(painter.isActive(), "QPdfWriter could not start");
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        const QStringList lines = pages[p].split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(72, rawLineTop(i)), lines[i]);
    }
    painter.end();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace TestPdfs
