"""A PDF written by hand for a check: pages of lines set in Helvetica 12,
15 points apart, or a page that is only a picture (a grey block, no text)."""


def pdf_text(text):
    return text.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)')


def write_pdf(path, pages, title):
    """pages: a list of lists of lines; None stands for a page that is a picture."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    page_tree = add(None)
    font = add(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')
    kids = []
    for lines in pages:
        if lines is None:
            stream = ['0.6 g 72 200 468 480 re f']
        else:
            stream = ['BT /F1 12 Tf 72 %d Td (%s) Tj ET' % (720 - 15 * i, pdf_text(line))
                      for i, line in enumerate(lines)]
        data = '\n'.join(stream).encode('cp1252')
        content = add(b'<< /Length %d >>\nstream\n' % len(data) + data + b'\nendstream')
        kids.append(add(('<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R '
                         '/Resources << /Font << /F1 %d 0 R >> >> >>' % (page_tree, content, font)).encode()))
    objects[catalog - 1] = ('<< /Type /Catalog /Pages %d 0 R >>' % page_tree).encode()
    objects[page_tree - 1] = ('<< /Type /Pages /Kids [%s] /Count %d >>'
                              % (' '.join('%d 0 R' % kid for kid in kids), len(kids))).encode()
    info = add(('<< /Title (%s) /Author (Lirabel) >>' % pdf_text(title)).encode('cp1252'))
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for index, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % index + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        out += b'%010d 00000 n \n' % offset
    out += b'trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, catalog, info, xref)
    with open(path, 'wb') as f:
        f.write(out)
